// Shared tasks: one share per owner and task, its members and their answers.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "share_rules.h"
#include "store_friends.h"

namespace kestrin {

struct Member {
  std::string uid, state;  // pending, accepted, declined
  Person person;
};

struct Share {
  std::string id, ownerUid, todoId;
  std::string snapshot, checks;  // JSON texts
  int64_t version = 0;
  Done done;
  int64_t createdAt = 0, updatedAt = 0;
};

std::optional<Share> findShare(Tx &tx, const std::string &id);
std::optional<Share> findShareOfTask(Tx &tx, const std::string &owner, const std::string &todoId);
std::vector<Member> shareMembers(Tx &tx, const std::string &shareId);
int64_t sharesOwned(Tx &tx, const std::string &owner);
// Every share where one of a and b owns and the other is a member.
std::vector<Share> sharesBetween(Tx &tx, const std::string &a, const std::string &b);

// Inserts or replaces the share's row (everything but its members).
void saveShare(Tx &tx, const Share &share);
void deleteShare(Tx &tx, const std::string &id);
void addMember(Tx &tx, const std::string &shareId, const std::string &uid, int64_t now);
void removeMember(Tx &tx, const std::string &shareId, const std::string &uid);
// The member's answer; none when the uid is not a member.
std::optional<std::string> memberState(Tx &tx, const std::string &shareId, const std::string &uid);
void setMemberState(Tx &tx, const std::string &shareId, const std::string &uid, const std::string &state, int64_t now);

struct ReceivedShare {
  Share share;
  std::string state;
  Person owner;
};
struct SentShare {
  Share share;
  std::vector<Member> members;
};
// Every share the uid is a member of, in every state, and every share it owns.
std::vector<ReceivedShare> receivedShares(Db &db, const std::string &uid);
std::vector<SentShare> sentShares(Db &db, const std::string &uid);

}  // namespace kestrin
