/*
 * Decides what a shared task may contain and how it changes, working only on values passed in and
 * returning results for the caller to store. readSnapshot() turns loose JSON into a Snapshot and
 * snapshotJson() writes it back in one fixed form, which is also what planPublish() compares to
 * detect a change. planPublish() sets the old share against the new content and members.
 * stepDone() moves the completion state one action at a time.
 */
#include "share_rules.h"

#include <map>

#include "text.h"

namespace kestrin {
namespace {

// A missing or non-text value reads as empty, so a numeric title is refused as blank while a
// numeric note is simply lost.
std::string textOr(const Json &o, const char *name) {
  auto it = o.find(name);
  return it != o.end() && it->is_string() ? it->get<std::string>() : "";
}

// Only a JSON true counts; 1 and "true" read as false.
bool isTrue(const Json &o, const char *name) {
  auto it = o.find(name);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Whole numbers become text, so 7 and "7" are the same sub-task. Other types give an empty id, and
// readSnapshot() drops the item.
std::string subTaskId(const Json &o) {
  auto it = o.find("id");
  if (it == o.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return "";
}

bool contains(const std::vector<std::string> &list, const std::string &v) {
  for (const auto &x : list)
    if (x == v) return true;
  return false;
}

Refusal invalidTask(const std::string &message) { return Refusal{400, "INVALID_TASK", message}; }

}  // namespace

Snapshot readSnapshot(const Json &task) {
  if (!task.is_object()) throw invalidTask("共享的任务内容无效");
  Snapshot s;
  s.title = trimmed(textOr(task, "title"));
  if (s.title.empty()) throw invalidTask("任务标题不能为空");
  s.note = textOr(task, "note");
  s.date = textOr(task, "date");
  s.time = textOr(task, "time");
  s.tag = textOr(task, "tag");
  auto q = task.find("q");
  // Anything else, such as 5 or "2", leaves q at its default 0 and is not refused.
  if (q != task.end() && q->is_number_integer() && q->get<int64_t>() >= 0 && q->get<int64_t>() <= 4) s.q = q->get<int64_t>();
  s.done = isTrue(task, "done");
  auto subs = task.find("subtasks");
  if (subs == task.end() || !subs->is_array()) return s;
  for (const auto &item : *subs) {
    if (!item.is_object()) continue;
    SubTask st{subTaskId(item), trimmed(textOr(item, "title")), textOr(item, "assignee"), isTrue(item, "done")};
    // The first sub-task with an id wins. Only kept ones are compared, so an item dropped for its
    // blank title does not block a later one with the same id.
    bool seen = false;
    for (const auto &other : s.subtasks) seen = seen || other.id == st.id;
    if (!st.id.empty() && !st.title.empty() && !seen) s.subtasks.push_back(std::move(st));
  }
  return s;
}

// A new Snapshot field has to be added here and in readSnapshot(), or it is lost on saving and its
// changes never raise the version.
Json snapshotJson(const Snapshot &s) {
  Json out = {{"title", s.title}, {"note", s.note}, {"date", s.date}, {"time", s.time},
              {"tag", s.tag},     {"q", s.q},       {"done", s.done}};
  if (s.subtasks.empty()) return out;
  Json subs = Json::array();
  for (const auto &st : s.subtasks) {
    Json one = {{"id", st.id}, {"title", st.title}, {"done", st.done}};
    if (!st.assignee.empty()) one["assignee"] = st.assignee;
    subs.push_back(std::move(one));
  }
  out["subtasks"] = std::move(subs);
  return out;
}

Json doneJson(const Done &d) {
  return {{"state", d.state}, {"at", d.at}, {"by", d.by}, {"reason", d.reason}};
}

// Example: members go from a and b to a alone, and a sub-task is still assigned to b. Then b lands
// in removedMembers, the assignee is emptied, the title goes into cleared and the tick is dropped.
// Without an old share there are no ticks to keep and completion starts at "none".
PublishPlan planPublish(const std::optional<Published> &old, Snapshot incoming, const std::vector<std::string> &members,
                        const std::string &owner) {
  PublishPlan plan;
  std::map<std::string, std::string> oldAssignee;
  Json oldChecks = Json::object();
  if (old) {
    for (const auto &m : old->members)
      if (!contains(members, m)) plan.removedMembers.push_back(m);
    for (const auto &st : old->snapshot.subtasks) oldAssignee[st.id] = st.assignee;
    // With exceptions turned off, unreadable text gives a value that is not an object, and the
    // publish goes on without old ticks.
    oldChecks = Json::parse(old->checks, nullptr, false);
    if (!oldChecks.is_object()) oldChecks = Json::object();
    plan.done = old->done;
  }
  for (auto &st : incoming.subtasks) {
    // A sub-task that is new gets an empty entry here, which means it had no assignee before.
    const std::string &before = oldAssignee[st.id];
    bool outside = !st.assignee.empty() && st.assignee != owner && !contains(members, st.assignee);
    // The incoming content may already have blanked a removed member's assignment; it is reported
    // as cleared all the same.
    bool lostRemoved = st.assignee.empty() && contains(plan.removedMembers, before);
    if (outside) st.assignee.clear();
    if (outside || lostRemoved) plan.cleared.push_back(st.title);
  }
  // A tick stays only while its sub-task exists and is still assigned to the same person.
  Json checks = Json::object();
  // Runs after the loop above, so an assignee just emptied also loses the tick.
  for (const auto &st : incoming.subtasks) {
    auto it = oldChecks.find(st.id);
    if (it != oldChecks.end() && !st.assignee.empty() && oldAssignee[st.id] == st.assignee) checks[st.id] = *it;
  }
  plan.checks = checks.dump();
  // Compared after assignees are emptied, so losing one counts as a change of content.
  plan.snapshotChanged = !old || snapshotJson(old->snapshot) != snapshotJson(incoming);
  Done &done = plan.done;
  // Only a pending request goes with its member; a confirmed or rejected one stays, still naming
  // them.
  if (done.state == "pending" && contains(plan.removedMembers, done.by)) done = Done{};
  // The owner ticking the task off settles a pending request; reopening it ends a confirmation.
  if (incoming.done && done.state == "pending") done.state = "confirmed";
  else if (!incoming.done && done.state == "confirmed") done = Done{};
  plan.snapshot = std::move(incoming);
  return plan;
}

// Checks run in a fixed order: unknown action (400), wrong role (403), then state (409). Repeating
// an action that already took effect, such as confirming twice, is no error and returns the state
// with changed false.
DoneStep stepDone(const Done &current, const std::string &action, DoneRole role, const std::string &caller,
                  const std::string &reason, int64_t now) {
  const std::string &state = current.state;
  Refusal confirmed{409, "ALREADY_CONFIRMED", "这条任务已经确认完成"};
  Refusal noRequest{409, "NO_REQUEST", "没有待确认的完成申请"};
  bool ownerAction = action == "confirm" || action == "reject";
  if (!ownerAction && action != "request" && action != "cancel")
    throw Refusal{400, "BAD_ACTION", "action 必须是 request、cancel、confirm 或 reject"};
  if (ownerAction && role != DoneRole::Owner) throw Refusal{403, "OWNER_ONLY", "只有发起人可以确认或驳回完成申请"};
  if (!ownerAction && role != DoneRole::Member) throw Refusal{403, "MEMBER_ONLY", "只有协作者可以申请完成"};
  DoneStep step{current, false};
  auto move = [&](Done next) { step = {std::move(next), true}; };
  if (action == "request") {
    if (state == "confirmed") throw confirmed;
    // A rejected request can be made again; the new one has its own time and an empty reason.
    if (state != "pending") move(Done{"pending", now, caller, ""});
  } else if (action == "cancel") {
    if (state == "confirmed") throw confirmed;
    // Cancelling with nothing pending changes nothing, so a rejection and its reason stay.
    if (state == "pending") move(Done{});
  } else if (action == "confirm") {
    if (state == "none" || state == "rejected") throw noRequest;
    // The time and uid remain those of the request, not of the confirmation.
    if (state == "pending") move(Done{"confirmed", current.at, current.by, ""});
  } else {
    if (state == "confirmed") throw confirmed;
    if (state == "none") throw noRequest;
    if (state == "pending") move(Done{"rejected", current.at, current.by, reason});
  }
  return step;
}

}  // namespace kestrin
