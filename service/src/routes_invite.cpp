// Friends: the friend code every identity derives from its uid, finding a person by code, phone
// number or account id, the two-way binding, remarks and unfriending.
#include <cctype>
#include <regex>

#include "clock.h"
#include "service.h"
#include "share_publish.h"
#include "social.h"
#include "store_notify.h"
#include "text.h"

namespace kestrin {
namespace {

// Lets accounts find one another and keep two-way friendships. Every code typed in goes through
// the same normalisation, and the look-ups by code, phone or account id share one reply shape.
// Binding turns a found code into a friendship and a message to the code's owner in one
// transaction. Claiming a code and listing friends also accept identities that are not accounts;
// the other handlers begin with requireAccount.
constexpr size_t kMaxRemark = 20;
constexpr int64_t kHourMs = 3600000;
const std::string kCodePrefix = "KESTRIN-";

// Upper-cased, with the prefix added to a bare 8-character code.
std::string normalizedCode(std::string code) {
  // Trimmed first, because the length test below counts bytes: " ab12cd34 " becomes "AB12CD34" and
  // then "KESTRIN-AB12CD34".
  code = trimmed(code);
  // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte can be.
  for (auto &c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (code.size() == 8) code = kCodePrefix + code;
  return code;
}

// Finding nobody is not an error: the reply is still ok and simply has no "owner" member.
Json ownerReply(const std::optional<Person> &owner) {
  Json reply = {{"ok", true}};
  if (owner) reply["owner"] = ownerRecord(*owner);
  return reply;
}

void claim(Service &svc, Call &call) {
  std::string code = normalizedCode(textMember(call.jsonBody(), "code"));
  // Only the caller's own code can be claimed, so the claim below needs just the uid.
  if (code != call.who().friendCode) throw Refusal{400, "CODE_MISMATCH", "这个邀请码不是你的"};
  claimCode(*svc.db, call.who().uid, nowMs());
  call.reply({{"ok", true}, {"code", code}});
}

void friends(Service &svc, Call &call) {
  Json list = Json::array();
  // Other identities get an empty list with total 0, not a refusal.
  if (call.who().type == "account") {
    for (const auto &f : listFriends(*svc.db, call.who().uid)) {
      const Person &p = f.person;
      list.push_back({{"uid", p.uid},
                      {"remark", f.remark},
                      {"nickname", p.nickname.value_or("")},
                      {"username", p.username.value_or("")},
                      {"name", displayName(p)},
                      {"phoneMasked", p.phone ? maskedPhone(*p.phone) : ""},
                      {"shortId", std::to_string(p.shortId)},
                      {"avatar", p.avatar.value_or("")},
                      {"at", f.at}});
    }
  }
  // Read before the list is moved into the reply, since a moved-from list no longer holds its
  // count.
  size_t total = list.size();
  call.reply({{"ok", true}, {"friends", std::move(list)}, {"total", total}});
}

void preview(Service &svc, Call &call) {
  requireAccount(call);
  call.reply(ownerReply(findAccountByCode(*svc.db, normalizedCode(call.param("code")))));
}

void resolve(Service &svc, Call &call) {
  requireAccount(call);
  // Static, so the patterns are compiled once. regex_match has to cover the whole string, so extra
  // characters around a valid number are refused.
  static const std::regex phoneRule("1[3-9][0-9]{9}"), shortIdRule("[1-9][0-9]{7}");
  std::string phone = trimmed(call.param("phone")), shortId = trimmed(call.param("shortId"));
  // A phone number wins when both are given. With neither, the empty shortId fails its rule and
  // the query is refused.
  bool byPhone = !phone.empty();
  if (byPhone ? !std::regex_match(phone, phoneRule) : !std::regex_match(shortId, shortIdRule))
    throw Refusal{400, "BAD_QUERY", "请输入 11 位手机号或 8 位账号ID"};
  // Every look-up counts, found or not: this is what stops walking through phone numbers.
  int64_t now = nowMs();
  // Taken after the format check, so a malformed query costs no attempt. The window is the clock
  // hour, not a sliding one: attempts at 10:59 and 11:01 count separately.
  if (!takeAttempt(*svc.db, {"resolve:" + call.who().uid}, now / kHourMs * kHourMs, svc.options.limits["resolve-per-hour"]))
    throw Refusal{429, "RESOLVE_LIMIT", "查询太频繁了，请一小时后再试"};
  // stoll cannot overflow here: the rule above has admitted exactly 8 digits.
  call.reply(ownerReply(byPhone ? findAccountByPhone(*svc.db, phone) : findAccountByShortId(*svc.db, std::stoll(shortId))));
}

void bind(Service &svc, Call &call) {
  requireAccount(call);
  const Identity &me = call.who();
  auto owner = findAccountByCode(*svc.db, normalizedCode(textMember(call.jsonBody(), "code")));
  // These outcomes are ordinary answers with bound false and a reason, not Refusals, so the caller
  // has to look at "bound" and not just at "ok".
  auto notBound = [&](const char *reason) { call.reply({{"ok", true}, {"bound", false}, {"reason", reason}}); };
  if (!owner) return notBound("CODE_NOT_OWNED");
  if (owner->uid == me.uid) return notBound("SELF");
  BindOutcome outcome = BindOutcome::Bound;
  int64_t now = nowMs();
  svc.db->write([&](Tx &tx) {
    outcome = bindFriends(tx, me.uid, owner->uid, svc.options.limits["friends-max"], now);
    // This leaves only the lambda: no message goes out unless a new friendship was made, and the
    // outcome is turned into a reply after the transaction.
    if (outcome != BindOutcome::Bound) return;
    auto self = findPerson(tx, me.uid);
    addMessage(tx, owner->uid, "friend_added", "新的好友", displayName(*self) + " 通过你的好友码添加了你", "", now);
  });
  if (outcome == BindOutcome::Exists) return notBound("EXISTS");
  if (outcome == BindOutcome::FriendLimit) return notBound("FRIEND_LIMIT");
  call.reply({{"ok", true}, {"bound", true}, {"friend", ownerRecord(*owner)}});
}

void remark(Service &svc, Call &call) {
  requireAccount(call);
  Json body = call.jsonBody();
  std::string other = textMember(body, "uid");
  // The remark is cut to kMaxRemark, not refused for its length, and the reply returns what
  // setRemark gives back so that the page can show that.
  auto stored = setRemark(*svc.db, call.who().uid, other, cutText(textMember(body, "remark", false), kMaxRemark));
  if (!stored) throw Refusal{404, "NOT_FRIEND", "对方不在你的好友列表里"};
  call.reply({{"ok", true}, {"remark", *stored}});
}

void unfriend(Service &svc, Call &call) {
  requireAccount(call);
  std::string other = textMember(call.jsonBody(), "uid");
  const std::string &me = call.who().uid;
  int64_t now = nowMs();
  svc.db->write([&](Tx &tx) {
    removeFriendship(tx, me, other);
    // Neither keeps the other in a shared task: each leaves the other's shares.
    for (const auto &share : sharesBetween(tx, me, other)) dropMember(tx, share, share.ownerUid == me ? other : me, now);
  });
  call.reply({{"ok", true}});
}

}  // namespace

void addInviteRoutes(Service &svc) {
  svc.addRoute("POST", "/invite/claim", true, [&svc](Call &c) { claim(svc, c); });
  svc.addRoute("GET", "/invite/friends", true, [&svc](Call &c) { friends(svc, c); });
  svc.addRoute("GET", "/invite/preview", true, [&svc](Call &c) { preview(svc, c); });
  svc.addRoute("GET", "/invite/resolve", true, [&svc](Call &c) { resolve(svc, c); });
  svc.addRoute("POST", "/invite/bind", true, [&svc](Call &c) { bind(svc, c); });
  svc.addRoute("POST", "/invite/remark", true, [&svc](Call &c) { remark(svc, c); });
  svc.addRoute("POST", "/invite/unfriend", true, [&svc](Call &c) { unfriend(svc, c); });
}

}  // namespace kestrin
