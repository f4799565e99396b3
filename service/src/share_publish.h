// Publishing, revoking and leaving a shared task inside one write transaction, with the messages
// the members are told.
#pragma once
#include <string>
#include <vector>

#include "store_shares.h"

namespace kestrin {

struct ShareLimits {
  int64_t members, shares;
};

struct PublishResult {
  Share share;
  std::vector<Member> members;
  std::vector<std::string> cleared, removedMembers, rejectedMembers;
};

// Creates or replaces the owner's share of the task. Members who are not the owner's friends are
// left out (rejectedMembers). Refuses more than limits.members members or a new share beyond
// limits.shares.
PublishResult publishShare(Tx &tx, const std::string &owner, const std::string &todoId, Snapshot snapshot,
                           const std::vector<std::string> &members, ShareLimits limits, int64_t now);
// Removes the owner's share of the task; false when there was none.
bool revokeShare(Tx &tx, const std::string &owner, const std::string &todoId, int64_t now);
// Takes one member out of a share as a publish without them would.
void dropMember(Tx &tx, const Share &share, const std::string &member, int64_t now);

// The share's snapshot as stored (it was validated when published).
Snapshot storedSnapshot(const Share &share);
// Saves the share with a new snapshot; the version grows only when its content changed.
void saveSnapshot(Tx &tx, Share &share, const Snapshot &snapshot, int64_t now);

// "「title」" for message texts.
std::string quotedTitle(const Share &share);

}  // namespace kestrin
