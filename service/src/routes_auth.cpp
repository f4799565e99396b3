// Identity endpoints: anonymous identities, one-time codes, passwords and tokens.
#include "clock.h"
#include "crypto.h"
#include "service.h"

namespace kestrin {
namespace {

constexpr int64_t kCodeLifetimeMs = 5 * 60 * 1000;
constexpr int64_t kResendWaitMs = 60 * 1000;
constexpr int64_t kLoginWindowMs = 15 * 60 * 1000;
constexpr int64_t kHourMs = 3600 * 1000;
constexpr size_t kMinPassword = 6, kMaxPassword = 64;

bool validPhone(const std::string &p) {
  if (p.size() != 11 || p[0] != '1' || p[1] < '3' || p[1] > '9') return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return true;
}

bool digitsBetween(const std::string &s, size_t min, size_t max) {
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

size_t characters(const std::string &utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xc0) != 0x80;
  return n;
}

std::string trim(const std::string &s) {
  auto b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

Json profileOf(const Identity &id) {
  auto optional = [](const std::optional<std::string> &v) { return v ? Json(*v) : Json(nullptr); };
  return {{"ok", true},          {"uid", id.uid},
          {"type", id.type},     {"username", optional(id.username)},
          {"phone", optional(id.phone)}, {"createdAt", id.createdAt},
          {"hasPassword", id.passwordHash.has_value()}, {"shortId", std::to_string(id.shortId)},
          {"friendCode", id.friendCode}};
}

std::string phoneMember(const Json &body) {
  std::string phone = trim(textMember(body, "phone"));
  if (!validPhone(phone)) throw Refusal{400, "INVALID_PHONE", "请输入正确的 11 位手机号"};
  return phone;
}

enum class CodeCheck { Ok, Invalid, Expired, TooMany };

// Checks a code inside the caller's transaction. A wrong try is counted (and committed with the
// caller's transaction); a right one consumes the code.
CodeCheck checkCode(Tx &tx, const Service &svc, const std::string &phone, const std::string &code, int64_t now) {
  auto row = tx.one("SELECT code_hash, expires_at, attempts FROM otp_codes WHERE phone = $1", {phone});
  if (!row || row->text(0).empty()) return CodeCheck::Invalid;
  if (row->integer(2) >= svc.options.limits["otp-attempts"]) return CodeCheck::TooMany;
  if (now > row->integer(1)) return CodeCheck::Expired;
  if (!equalConstantTime(row->text(0), keyedHashHex(svc.otpSecret, phone + ":" + code))) {
    tx.query("UPDATE otp_codes SET attempts = attempts + 1 WHERE phone = $1", {phone});
    return CodeCheck::Invalid;
  }
  // Consumed, but the row stays so the 60 s resend wait still counts from this send.
  tx.query("UPDATE otp_codes SET code_hash = '' WHERE phone = $1", {phone});
  return CodeCheck::Ok;
}

void refuseCode(CodeCheck check) {
  switch (check) {
    case CodeCheck::Ok: return;
    case CodeCheck::Invalid: throw Refusal{400, "CODE_INVALID", "验证码错误"};
    case CodeCheck::Expired: throw Refusal{400, "CODE_EXPIRED", "验证码已过期，请重新获取"};
    case CodeCheck::TooMany: throw Refusal{429, "TOO_MANY_ATTEMPTS", "验证码错误次数过多，请重新获取"};
  }
}

std::string codeMember(const Json &body, size_t minDigits) {
  std::string code = trim(textMember(body, "code"));
  if (!digitsBetween(code, minDigits, 6)) throw Refusal{400, "CODE_INVALID", "验证码错误"};
  return code;
}

int64_t accountTtlMs(const Service &svc) { return svc.options.accountTokenTtlSeconds * 1000; }

void anonymous(Service &svc, Call &call) {
  int64_t now = nowMs();
  std::string token, uid;
  bool limited = false;
  svc.db->write([&](Tx &tx) {
    limited = bumpCounter(tx, "anon:" + call.ip, now / kHourMs * kHourMs) > svc.options.limits["anon-per-hour"];
    if (limited) return;
    Identity id = createIdentity(tx, "anon", std::nullopt, now);
    uid = id.uid;
    token = issueToken(tx, uid, 0, now);  // anonymous identities cannot be recovered: never expire
  });
  if (limited) throw Refusal{429, "RATE_LIMITED", "操作太频繁，请稍后再试"};
  call.reply({{"ok", true}, {"token", token}, {"uid", uid}});
}

void sendCode(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string phone = phoneMember(body);
  int64_t now = nowMs();
  int64_t day = dayStart(now, svc.options.dayOffsetMinutes);
  std::string code = randomDigits(6);
  int64_t waitMs = 0;
  bool dailyCap = false;
  svc.db->write([&](Tx &tx) {
    waitMs = 0, dailyCap = false;
    auto last = tx.one("SELECT sent_at FROM otp_codes WHERE phone = $1", {phone});
    if (last && now - last->integer(0) < kResendWaitMs) {
      waitMs = kResendWaitMs - (now - last->integer(0));
      return;
    }
    if (counterValue(tx, "otp-phone:" + phone, day) >= svc.options.limits["otp-phone-per-day"] ||
        counterValue(tx, "otp-ip:" + call.ip, day) >= svc.options.limits["otp-ip-per-day"]) {
      dailyCap = true;
      return;
    }
    bumpCounter(tx, "otp-phone:" + phone, day);
    bumpCounter(tx, "otp-ip:" + call.ip, day);
    tx.query(
        "INSERT INTO otp_codes (phone, code_hash, sent_at, expires_at, attempts, sender_ip) VALUES ($1, $2, $3, $4, 0, $5)"
        " ON CONFLICT (phone) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at,"
        " expires_at = excluded.expires_at, attempts = 0, sender_ip = excluded.sender_ip",
        {phone, keyedHashHex(svc.otpSecret, phone + ":" + code), now, now + kCodeLifetimeMs, call.ip});
  });
  if (waitMs > 0) {
    int64_t seconds = (waitMs + 999) / 1000;
    throw Refusal{429, "OTP_TOO_FREQUENT", "请 " + std::to_string(seconds) + " 秒后再试", {{"retryAfter", seconds}}};
  }
  if (dailyCap) throw Refusal{429, "OTP_DAILY_LIMIT", "今日验证码发送次数已达上限，请明天再试"};
  if (!svc.sms.send(phone, code)) {
    // Not delivered: let the user ask again at once.
    svc.db->write([&](Tx &tx) { tx.query("DELETE FROM otp_codes WHERE phone = $1 AND sent_at = $2", {phone, now}); });
    throw Refusal{503, "SMS_FAILED", "短信发送失败，请稍后再试"};
  }
  call.reply({{"ok", true}, {"expiresIn", kCodeLifetimeMs / 1000}, {"resendAfter", kResendWaitMs / 1000}});
}

void verifyCode(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string phone = phoneMember(body);
  std::string code = codeMember(body, 4);
  int64_t now = nowMs();
  CodeCheck check{};
  std::string token, uid;
  svc.db->write([&](Tx &tx) {
    check = checkCode(tx, svc, phone, code, now);
    if (check != CodeCheck::Ok) return;
    // Signing in by code finds the number's account, or registers one.
    auto id = findIdentity(tx, "phone", phone);
    uid = id ? id->uid : createIdentity(tx, "account", phone, now).uid;
    token = issueToken(tx, uid, accountTtlMs(svc), now);
  });
  refuseCode(check);
  call.reply({{"ok", true}, {"token", token}, {"uid", uid}, {"phone", phone}});
}

void login(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string name = trim(textMember(body, "username"));
  std::string password = textMember(body, "password");
  if (name.empty() || password.empty()) throw Refusal{400, "MISSING_FIELD", "请输入账号和密码"};
  int64_t now = nowMs();
  int64_t window = now / kLoginWindowMs * kLoginWindowMs;
  std::string nameKey = "login-name:" + name, ipKey = "login-ip:" + call.ip;
  long maxFailures = svc.options.limits["login-failures"];
  if (counterValue(*svc.db, nameKey, window) >= maxFailures || counterValue(*svc.db, ipKey, window) >= maxFailures)
    throw Refusal{429, "LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试"};
  auto id = findIdentity(*svc.db, validPhone(name) ? "phone" : "username", name);
  bool ok = id && id->passwordHash && verifyPassword(*id->passwordHash, password);
  if (!ok) {
    // Same work and the same answer whether or not the account exists.
    if (!id || !id->passwordHash) verifyPassword(hashPassword("kestrin-timing"), password);
    svc.db->write([&](Tx &tx) { bumpCounter(tx, nameKey, window), bumpCounter(tx, ipKey, window); });
    throw Refusal{400, "INVALID_CREDENTIALS", "账号或密码错误"};
  }
  std::string rehashed = passwordNeedsRehash(*id->passwordHash) ? hashPassword(password) : "";
  std::string token;
  svc.db->write([&](Tx &tx) {
    if (!rehashed.empty()) tx.query("UPDATE identities SET password_hash = $2 WHERE uid = $1", {id->uid, rehashed});
    token = issueToken(tx, id->uid, accountTtlMs(svc), now);
  });
  call.reply({{"ok", true}, {"token", token}, {"uid", id->uid}});
}

void logout(Service &svc, Call &call) {
  revokeToken(*svc.db, call.bearerToken(), nowMs());
  call.reply({{"ok", true}});
}

void bindPhone(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string phone = phoneMember(body);
  std::string code = codeMember(body, 6);
  int64_t now = nowMs();
  CodeCheck check{};
  bool taken = false;
  const std::string &uid = call.who().uid;
  svc.db->write([&](Tx &tx) {
    taken = false;
    check = checkCode(tx, svc, phone, code, now);
    if (check != CodeCheck::Ok) return;
    auto owner = findIdentity(tx, "phone", phone);
    if (owner && owner->uid != uid) {
      taken = true;
      return;
    }
    // The identity keeps its uid and document; an anonymous one becomes an account.
    tx.query("UPDATE identities SET phone = $2, type = 'account' WHERE uid = $1", {uid, phone});
  });
  refuseCode(check);
  if (taken) throw Refusal{409, "PHONE_TAKEN", "该手机号已绑定其他账号"};
  call.reply({{"ok", true}, {"phone", phone}});
}

void changePassword(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string oldPassword = textMember(body, "oldPassword", false);
  std::string newPassword = textMember(body, "newPassword");
  const Identity &id = call.who();
  if (!id.phone && !id.username) throw Refusal{400, "NO_LOGIN_NAME", "请先绑定手机号"};
  if (characters(newPassword) < kMinPassword) throw Refusal{400, "PASSWORD_TOO_SHORT", "新密码长度不少于 6 位"};
  if (characters(newPassword) > kMaxPassword) throw Refusal{400, "PASSWORD_TOO_LONG", "新密码最多 64 位"};
  if (id.passwordHash) {
    if (oldPassword.empty()) throw Refusal{400, "WRONG_PASSWORD", "请输入当前密码"};
    int64_t now = nowMs();
    int64_t window = now / kLoginWindowMs * kLoginWindowMs;
    std::string key = "password-uid:" + id.uid;
    if (counterValue(*svc.db, key, window) >= svc.options.limits["login-failures"])
      throw Refusal{429, "LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试"};
    if (!verifyPassword(*id.passwordHash, oldPassword)) {
      svc.db->write([&](Tx &tx) { bumpCounter(tx, key, window); });
      throw Refusal{400, "WRONG_PASSWORD", "当前密码不正确"};
    }
    if (oldPassword == newPassword) throw Refusal{400, "SAME_PASSWORD", "新密码不能与当前密码相同"};
  }
  std::string hash = hashPassword(newPassword);
  svc.db->write([&](Tx &tx) { tx.query("UPDATE identities SET password_hash = $2 WHERE uid = $1", {id.uid, hash}); });
  call.reply({{"ok", true}, {"hasPassword", true}});
}

}  // namespace

void addAuthRoutes(Service &svc) {
  auto bind = [&svc](void (*fn)(Service &, Call &)) { return [&svc, fn](Call &c) { fn(svc, c); }; };
  svc.addRoute("GET", "/auth/me", true, [](Call &c) { c.reply(profileOf(c.who())); });
  svc.addRoute("POST", "/auth/anonymous", false, bind(anonymous));
  svc.addRoute("POST", "/auth/otp/send", false, bind(sendCode));
  svc.addRoute("POST", "/auth/otp/verify", false, bind(verifyCode));
  svc.addRoute("POST", "/auth/login", false, bind(login));
  svc.addRoute("POST", "/auth/logout", false, bind(logout));
  svc.addRoute("POST", "/auth/bind-phone", true, bind(bindPhone));
  svc.addRoute("POST", "/auth/password", true, bind(changePassword));
}

}  // namespace kestrin
