/*
 * Carries out changes to shared tasks on the caller's transaction; nothing here begins or commits
 * one. publishShare() and dropMember() both read the stored state as a Published, let
 * planPublish() work out the outcome and have applyPlan() write it, so that a member leaves by the
 * same rules either way. revokeShare() tells the members and deletes the share, while
 * saveSnapshot() replaces only the content.
 */
#include "share_publish.h"

#include <algorithm>

#include "crypto.h"
#include "store_feedback.h"
#include "store_notify.h"

namespace kestrin {
namespace {

std::vector<std::string> memberUids(Tx &tx, const std::string &shareId) {
  std::vector<std::string> out;
  for (const auto &m : shareMembers(tx, shareId)) out.push_back(m.uid);
  return out;
}

// Falls back to a general word for the owner when the person is not found, so messages still read
// properly.
std::string ownerName(Tx &tx, const Share &share) {
  auto owner = findPerson(tx, share.ownerUid);
  return owner ? displayName(*owner) : "发起人";
}

// Applies a plan to the stored share; removed members are told when tellRemoved.
PublishPlan applyPlan(Tx &tx, Share &share, const std::optional<Published> &old, Snapshot incoming,
                      const std::vector<std::string> &members, bool tellRemoved, int64_t now) {
  PublishPlan plan = planPublish(old, std::move(incoming), members, share.ownerUid);
  share.snapshot = snapshotJson(plan.snapshot).dump();
  share.checks = plan.checks;
  share.done = plan.done;
  // Changes to members or ticks alone leave the version as it is. A first publish counts as
  // changed, so a new share goes from 0 to 1.
  if (plan.snapshotChanged) share.version += 1;
  share.updatedAt = now;
  saveShare(tx, share);
  std::string name = ownerName(tx, share);
  // share.snapshot already holds the new text here, so the message quotes the new title.
  for (const auto &uid : plan.removedMembers) {
    removeMember(tx, share.id, uid);
    if (tellRemoved) addMessage(tx, uid, "share_member_removed", "你已被移出协作", name + " 把你移出了" + quotedTitle(share), share.id, now);
  }
  // Members who stay are passed again too, so addMember() has to accept a uid that is already in
  // the share.
  for (const auto &uid : members) addMember(tx, share.id, uid, now);
  return plan;
}

// Reads the member list from the database, so call it before applyPlan() changes that list.
Published publishedOf(Tx &tx, const Share &share) {
  return {storedSnapshot(share), share.checks, memberUids(tx, share.id), share.done};
}

}  // namespace

// Parsing throws on text that is not JSON, and a new share starts with an empty string, so its
// snapshot must be filled in first.
Snapshot storedSnapshot(const Share &share) { return readSnapshot(Json::parse(share.snapshot)); }

std::string quotedTitle(const Share &share) {
  return "「" + firstCharacters(storedSnapshot(share).title, 40) + "」";
}

// Ticks, members and completion are left alone. updatedAt moves even when the text is the same.
void saveSnapshot(Tx &tx, Share &share, const Snapshot &snapshot, int64_t now) {
  std::string text = snapshotJson(snapshot).dump();
  if (text != share.snapshot) share.version += 1;
  share.snapshot = std::move(text);
  share.updatedAt = now;
  saveShare(tx, share);
}

PublishResult publishShare(Tx &tx, const std::string &owner, const std::string &todoId, Snapshot snapshot,
                           const std::vector<std::string> &requested, ShareLimits limits, int64_t now) {
  // Empty and repeated uids are dropped before counting: "a", "", "b", "a" counts as 2. The limit
  // comes before the friend check, so people who will be rejected count as well.
  std::vector<std::string> wanted;
  for (const auto &uid : requested)
    if (!uid.empty() && std::find(wanted.begin(), wanted.end(), uid) == wanted.end()) wanted.push_back(uid);
  if (int64_t(wanted.size()) > limits.members)
    throw Refusal{400, "TOO_MANY_MEMBERS", "一个共享任务最多 " + std::to_string(limits.members) + " 位成员"};
  PublishResult result;
  std::vector<std::string> members = friendsAmong(tx, owner, wanted);
  for (const auto &uid : wanted)
    if (std::find(members.begin(), members.end(), uid) == members.end()) result.rejectedMembers.push_back(uid);
  auto existing = findShareOfTask(tx, owner, todoId);
  std::optional<Published> old;
  // Only a new share is held to the share limit; an owner at the limit can still republish an
  // existing one.
  if (existing) old = publishedOf(tx, *existing);
  else if (sharesOwned(tx, owner) >= limits.shares)
    throw Refusal{429, "SHARE_LIMIT", "共享的任务已达上限（" + std::to_string(limits.shares) + " 个）"};
  Share share = existing.value_or(Share{"s" + randomHex(10), owner, todoId, "", "{}", 0, Done{}, now, now});
  PublishPlan plan = applyPlan(tx, share, old, std::move(snapshot), members, true, now);
  // share is moved from here, so the lines below use result.share.
  result.share = std::move(share);
  result.members = shareMembers(tx, result.share.id);
  result.cleared = std::move(plan.cleared);
  result.removedMembers = std::move(plan.removedMembers);
  return result;
}

bool revokeShare(Tx &tx, const std::string &owner, const std::string &todoId, int64_t now) {
  auto share = findShareOfTask(tx, owner, todoId);
  if (!share) return false;
  std::string name = ownerName(tx, *share);
  // The members are read and told first, while the share still exists; the messages keep its id
  // after it is deleted.
  for (const auto &uid : memberUids(tx, share->id))
    addMessage(tx, uid, "share_revoked", "共享已取消", name + " 取消了" + quotedTitle(*share) + "的共享", share->id, now);
  deleteShare(tx, share->id);
  return true;
}

// Works on a copy, so the caller's share is out of date afterwards. Through planPublish() the
// member's sub-tasks lose their assignee and tick, and a pending request of theirs is reset.
void dropMember(Tx &tx, const Share &stored, const std::string &member, int64_t now) {
  Share share = stored;
  Published old = publishedOf(tx, share);
  std::vector<std::string> rest;
  for (const auto &uid : old.members)
    if (uid != member) rest.push_back(uid);
  Snapshot snapshot = old.snapshot;
  // Unfriending is not announced.
  applyPlan(tx, share, old, std::move(snapshot), rest, false, now);
}

}  // namespace kestrin
