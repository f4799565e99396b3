// Shared tasks: the owner publishes and revokes, members answer, tick their sub-tasks and ask for
// the whole task to be marked complete, which the owner confirms or rejects.
#include "clock.h"
#include "service.h"
#include "share_publish.h"
#include "social.h"
#include "store_notify.h"

namespace kestrin {
namespace {

// Carries a shared task from publishing to completion between one owner and its members. The owner
// publishes a snapshot with a member list; members accept or decline, tick the sub-tasks assigned
// to them and ask for completion, and stepDone judges each such request by the caller's role. The
// handlers that act on an existing share load it, check the caller's standing and save the change
// within one write transaction, and add the message for the other side there too. Replies are
// built after that transaction, from results copied out of it.
constexpr size_t kMaxReason = 200;
constexpr size_t kMaxTodoId = 200;

const Refusal kNotFound{404, "SHARE_NOT_FOUND", "共享不存在或已取消"};

// Snapshot and checks are kept as JSON text. Parsing them makes them nest as objects in the reply,
// where the plain string would be quoted; malformed text throws.
Json rawJson(const std::string &text) { return Json::parse(text); }

Json shareBase(const Share &s) {
  return {{"id", s.id},
          {"todoId", s.todoId},
          {"task", rawJson(s.snapshot)},
          {"version", s.version},
          {"checks", rawJson(s.checks)},
          {"done", doneJson(s.done)},
          {"createdAt", s.createdAt},
          {"updatedAt", s.updatedAt}};
}

// The owner's view of a share, with each member's answer. The received list leaves the members out
// and shows the caller's own state instead.
Json sentForm(const Share &s, const std::vector<Member> &members) {
  Json out = shareBase(s);
  Json list = Json::array();
  for (const auto &m : members) list.push_back({{"uid", m.uid}, {"state", m.state}, {"user", userRecord(m.person)}});
  out["members"] = std::move(list);
  return out;
}

std::vector<std::string> uidList(const Json &body) {
  auto it = body.find("members");
  // An absent or null list is the same as an empty one, and share() takes that as the order to end
  // the share.
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_array()) throw Refusal{400, "BAD_FIELD", "参数 members 必须是数组", {{"field", "members"}}};
  // Entries that are not strings, or are empty, are skipped: ["u1", 5, ""] gives just "u1". A list
  // with nothing else in it therefore also counts as empty.
  std::vector<std::string> out;
  for (const auto &v : *it)
    if (v.is_string() && !v.get<std::string>().empty()) out.push_back(v.get<std::string>());
  return out;
}

void share(Service &svc, Call &call) {
  requireAccount(call);
  Json body = call.jsonBody();
  std::string todoId = textMember(body, "todoId");
  // The limit counts bytes, not characters.
  if (todoId.empty() || todoId.size() > kMaxTodoId) throw Refusal{400, "BAD_FIELD", "参数 todoId 无效", {{"field", "todoId"}}};
  std::vector<std::string> members = uidList(body);
  auto task = body.find("task");
  const std::string &owner = call.who().uid;
  int64_t now = nowMs();
  // An empty member list ends the share, with or without a snapshot.
  if (members.empty()) {
    bool revoked = false;
    svc.db->write([&](Tx &tx) { revoked = revokeShare(tx, owner, todoId, now); });
    call.reply({{"ok", true}, {"revoked", revoked}});
    return;
  }
  if (task == body.end()) throw Refusal{400, "INVALID_TASK", "缺少共享的任务内容"};
  Snapshot snapshot = readSnapshot(*task);
  ShareLimits limits{svc.options.limits["share-members-max"], svc.options.limits["shares-max"]};
  // Declared outside the lambda because the reply needs it once the transaction is over. It also
  // names the members who were removed or rejected, so the caller can tell the outcome from the
  // list it sent.
  PublishResult result;
  svc.db->write([&](Tx &tx) { result = publishShare(tx, owner, todoId, snapshot, members, limits, now); });
  call.reply({{"ok", true},
              {"share", sentForm(result.share, result.members)},
              {"cleared", result.cleared},
              {"removedMembers", result.removedMembers},
              {"rejectedMembers", result.rejectedMembers}});
}

void shared(Service &svc, Call &call) {
  Json received = Json::array(), sent = Json::array();
  if (call.who().type == "account") {
    for (const auto &r : receivedShares(*svc.db, call.who().uid)) {
      Json one = shareBase(r.share);
      one["state"] = r.state;
      Json owner = userRecord(r.owner);
      // Here the uid goes inside the owner record, whereas sentForm puts it beside the user
      // record.
      owner["uid"] = r.owner.uid;
      one["owner"] = std::move(owner);
      received.push_back(std::move(one));
    }
    for (const auto &s : sentShares(*svc.db, call.who().uid)) sent.push_back(sentForm(s.share, s.members));
  }
  call.reply({{"ok", true}, {"received", std::move(received)}, {"sent", std::move(sent)}});
}

// A share the caller is a member of, with the caller's answer; 404 for anyone else.
std::pair<Share, std::string> memberShare(Tx &tx, const std::string &id, const std::string &uid) {
  auto share = findShare(tx, id);
  // Without a share the member look-up is skipped, and both cases end in the same refusal, so the
  // answer does not reveal whether an id exists.
  auto state = share ? memberState(tx, id, uid) : std::nullopt;
  if (!state) throw kNotFound;
  return {*share, *state};
}

void answer(Service &svc, Call &call, const std::string &state) {
  requireAccount(call);
  // Segment 2 is the {id} of the route, counting from 0: tasks, shared, id.
  std::string id = pathSegment(call.path, 2);
  const Identity &me = call.who();
  int64_t now = nowMs();
  svc.db->write([&](Tx &tx) {
    auto [share, current] = memberShare(tx, id, me.uid);
    // Repeating an answer writes nothing and sends no second message. A different answer goes
    // through, so a member who accepted can still decline later, and the owner hears of it.
    if (current == state) return;
    setMemberState(tx, id, me.uid, state, now);
    auto self = findPerson(tx, me.uid);
    bool accepted = state == "accepted";
    addMessage(tx, share.ownerUid, accepted ? "share_accepted" : "share_declined", accepted ? "共享任务已被接受" : "共享任务被忽略",
               displayName(*self) + (accepted ? " 加入了" : " 忽略了") + quotedTitle(share), id, now);
  });
  call.reply({{"ok", true}});
}

void done(Service &svc, Call &call) {
  requireAccount(call);
  std::string id = pathSegment(call.path, 2);
  Json body = call.jsonBody();
  std::string action = textMember(body, "action");
  // A reason is read for a rejection only; with other actions it is ignored.
  std::string reason = action == "reject" ? cutText(textMember(body, "reason", false), kMaxReason) : "";
  const Identity &me = call.who();
  int64_t now = nowMs();
  Done result;
  svc.db->write([&](Tx &tx) {
    auto share = findShare(tx, id);
    if (!share) throw kNotFound;
    bool owner = share->ownerUid == me.uid;
    std::optional<std::string> state;
    // The owner is let through without a member state. Anyone else needs one: none gives 404, and
    // one other than "accepted" gives 409. The order matters, because *state may be read only
    // after the test for its absence.
    if (!owner) state = memberState(tx, id, me.uid);
    if (!owner && !state) throw kNotFound;
    if (!owner && *state != "accepted") throw Refusal{409, "NOT_ACCEPTED", "请先加入这条共享任务"};
    DoneStep step = stepDone(share->done, action, owner ? DoneRole::Owner : DoneRole::Member, me.uid, reason, now);
    // Set before the early return, so the reply shows the completion state even when the step
    // changed nothing.
    result = step.done;
    if (!step.changed) return;
    // Put into the share before the branches, since neither save below is given step.done
    // separately.
    share->done = step.done;
    std::string title = quotedTitle(*share);
    if (step.done.state == "confirmed") {
      // Confirming completes the task for everyone; the owner can still reopen it later.
      Snapshot snapshot = storedSnapshot(*share);
      snapshot.done = true;
      saveSnapshot(tx, *share, snapshot, now);
      addMessage(tx, step.done.by, "share_done_confirmed", "完成申请已确认", title + "已确认完成", id, now);
    } else {
      share->updatedAt = now;
      saveShare(tx, *share);
    }
    if (step.done.state == "rejected")
      addMessage(tx, step.done.by, "share_done_rejected", title + "的完成申请被驳回",
                 reason.empty() ? "发起人没有写理由" : reason, id, now);
    // A request goes to the owner, whereas the confirmation and rejection messages go to the uid
    // in step.done.by.
    if (step.done.state == "pending") {
      auto self = findPerson(tx, me.uid);
      addMessage(tx, share->ownerUid, "share_done_request", "完成申请", displayName(*self) + " 申请完成" + title, id, now);
    }
  });
  call.reply({{"ok", true}, {"item", {{"done", doneJson(result)}}}});
}

void check(Service &svc, Call &call) {
  requireAccount(call);
  std::string id = pathSegment(call.path, 2);
  Json body = call.jsonBody();
  std::string subtaskId = textMember(body, "subtaskId");
  auto doneMember = body.find("done");
  // Only a JSON boolean will do: 1 or "true" is refused, which also lets get<bool>() below
  // succeed.
  if (doneMember == body.end() || !doneMember->is_boolean())
    throw Refusal{400, "BAD_FIELD", "参数 done 必须是 true 或 false", {{"field", "done"}}};
  const Identity &me = call.who();
  int64_t now = nowMs();
  svc.db->write([&](Tx &tx) {
    auto [share, state] = memberShare(tx, id, me.uid);
    bool assignee = false;
    // The assignment is read from the stored snapshot, not from the request, so an unknown
    // sub-task id is refused like one assigned to somebody else.
    for (const auto &st : storedSnapshot(share).subtasks) assignee = assignee || (st.id == subtaskId && st.assignee == me.uid);
    if (state != "accepted" || !assignee) throw Refusal{403, "NOT_ASSIGNEE", "只能勾选分配给自己负责的子任务"};
    Json checks = Json::parse(share.checks);
    // Replaces this sub-task's entry alone: {"a":true} with b unticked becomes
    // {"a":true,"b":false}. Unticking stores false and does not remove the key.
    checks[subtaskId] = doneMember->get<bool>();
    share.checks = checks.dump();
    share.updatedAt = now;
    saveShare(tx, share);
  });
  call.reply({{"ok", true}});
}

}  // namespace

void addTaskRoutes(Service &svc) {
  svc.addRoute("POST", "/tasks/share", true, [&svc](Call &c) { share(svc, c); });
  svc.addRoute("GET", "/tasks/shared", true, [&svc](Call &c) { shared(svc, c); });
  // Accepting and declining share one handler; the state is fixed here by the route and is not
  // taken from the request body.
  svc.addRoute("POST", "/tasks/shared/{id}/accept", true, [&svc](Call &c) { answer(svc, c, "accepted"); });
  svc.addRoute("POST", "/tasks/shared/{id}/decline", true, [&svc](Call &c) { answer(svc, c, "declined"); });
  svc.addRoute("POST", "/tasks/shared/{id}/done", true, [&svc](Call &c) { done(svc, c); });
  svc.addRoute("POST", "/tasks/shared/{id}/check", true, [&svc](Call &c) { check(svc, c); });
}

}  // namespace kestrin
