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

CodeCheck checkCodeOf(Tx &tx, const Service &svc, const CodeAsk &ask, int64_t now, bool consume = true) {
  return checkCode(tx, svc.otpSecret, ask, svc.options.limits["otp-attempts"], now, consume);
}

// The device a sign-in code check comes from, as the page names it (empty when it does not).
std::string deviceOf(const Call &call) { return trim(call.header("X-Device-Id")).substr(0, 64); }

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

const Refusal kLoginLocked{429, "LOGIN_LOCKED", "尝试次数过多，请 15 分钟后再试"};

int64_t loginWindow(int64_t now) { return now / kLoginWindowMs * kLoginWindowMs; }

// Checks the identity's password after taking one of its attempts: a wrong one keeps it taken.
bool passwordMatches(Service &svc, const Identity &id, const std::string &password, int64_t now) {
  std::vector<std::string> keys = {"password-uid:" + id.uid};
  if (!takeAttempt(*svc.db, keys, loginWindow(now), svc.options.limits["login-failures"])) throw kLoginLocked;
  if (!verifyPassword(*id.passwordHash, password)) return false;
  svc.db->write([&](Tx &tx) { returnAttempt(tx, keys, loginWindow(now)); });
  return true;
}

void anonymous(Service &svc, Call &call) {
  int64_t now = nowMs();
  std::string token, uid;
  bool limited = false;
  svc.db->write([&](Tx &tx) {
    limited = bumpCounter(tx, "anon:" + call.ip, now / kHourMs * kHourMs) > svc.options.limits["anon-per-hour"] ||
              bumpCounter(tx, "anon-day:" + call.ip, dayStart(now, svc.options.dayOffsetMinutes)) >
                  svc.options.limits["anon-per-day"];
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
    auto last = lastCodeSent(tx, phone);
    if (last && now - *last < kResendWaitMs) {
      waitMs = kResendWaitMs - (now - *last);
      return;
    }
    if (counterValue(tx, "otp-phone:" + phone, day) >= svc.options.limits["otp-phone-per-day"] ||
        counterValue(tx, "otp-ip:" + call.ip, day) >= svc.options.limits["otp-ip-per-day"]) {
      dailyCap = true;
      return;
    }
    bumpCounter(tx, "otp-phone:" + phone, day);
    bumpCounter(tx, "otp-ip:" + call.ip, day);
    storeCode(tx, svc.otpSecret, phone, code, now, now + kCodeLifetimeMs, call.ip);
  });
  if (waitMs > 0) {
    int64_t seconds = (waitMs + 999) / 1000;
    throw Refusal{429, "OTP_TOO_FREQUENT", "请 " + std::to_string(seconds) + " 秒后再试", {{"retryAfter", seconds}}};
  }
  if (dailyCap) throw Refusal{429, "OTP_DAILY_LIMIT", "今日验证码发送次数已达上限，请明天再试"};
  if (!svc.sms.send(phone, code)) {
    // Not delivered: let the user ask again at once.
    forgetCode(*svc.db, phone, now);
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
  CodeAsk ask{phone, code, deviceOf(call)};
  auto signIn = [&](Tx &tx) {
    // A repeat from the device whose check timed out gets one more token for the same account.
    check = checkCodeOf(tx, svc, ask, now);
    if (check != CodeCheck::Ok) return;
    // Signing in by code finds the number's account, or registers one.
    auto id = findIdentity(tx, "phone", phone);
    uid = id ? id->uid : createIdentity(tx, "account", phone, now).uid;
    token = issueToken(tx, uid, svc.accountTtlMs(), now);
  };
  try {
    svc.db->write(signIn);
  } catch (const UniqueViolation &) {
    svc.db->write(signIn);  // the number was registered meanwhile (bound elsewhere): now it is found
  }
  refuseCode(check);
  call.reply({{"ok", true}, {"token", token}, {"uid", uid}, {"phone", phone}});
}

void login(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string name = trim(textMember(body, "username"));
  std::string password = textMember(body, "password");
  if (name.empty() || password.empty()) throw Refusal{400, "MISSING_FIELD", "请输入账号和密码"};
  int64_t now = nowMs();
  // Counted before the costly check, so that racing attempts cannot pass the limit.
  std::vector<std::string> keys = {"login-name:" + name, "login-ip:" + call.ip};
  if (!takeAttempt(*svc.db, keys, loginWindow(now), svc.options.limits["login-failures"])) throw kLoginLocked;
  auto id = findIdentity(*svc.db, validPhone(name) ? "phone" : "username", name);
  bool known = id && id->passwordHash;
  // One Argon2 run whether or not the account exists, and the same answer.
  bool ok = verifyPassword(known ? *id->passwordHash : dummyPasswordHash(), password) && known;
  if (!ok) throw Refusal{400, "INVALID_CREDENTIALS", "账号或密码错误"};
  std::string rehashed = passwordNeedsRehash(*id->passwordHash) ? hashPassword(password) : "";
  std::string token;
  svc.db->write([&](Tx &tx) {
    returnAttempt(tx, keys, loginWindow(now));
    if (!rehashed.empty()) setPasswordHash(tx, id->uid, rehashed);
    token = issueToken(tx, id->uid, svc.accountTtlMs(), now);
  });
  call.reply({{"ok", true}, {"token", token}, {"uid", id->uid}});
}

// With `all: true` every token of the identity ends, on every device.
void logout(Service &svc, Call &call) {
  bool all = false;
  try {
    Json body = call.jsonBody();
    all = body.value("all", false) == true;
  } catch (...) {
    // Signing out must never fail: an unreadable body ends the presented token alone.
  }
  int64_t now = nowMs();
  auto id = all ? authenticate(*svc.db, call.bearerToken(), now) : std::nullopt;
  if (id) svc.db->write([&](Tx &tx) { revokeTokens(tx, id->uid, "", now); });
  else revokeToken(*svc.db, call.bearerToken(), now);
  call.reply({{"ok", true}});
}

Refusal oldPhoneRefusal(const std::string &message) { return Refusal{403, "OLD_PHONE_CHECK", message}; }

void refuseOldCode(CodeCheck check) {
  switch (check) {
    case CodeCheck::Ok: return;
    case CodeCheck::Invalid: throw oldPhoneRefusal("原手机号验证码错误");
    case CodeCheck::Expired: throw oldPhoneRefusal("原手机号验证码已过期，请重新获取");
    case CodeCheck::TooMany: throw oldPhoneRefusal("原手机号验证码错误次数过多，请重新获取");
  }
}

// Moving an account to another number takes a proof besides the token: a code sent to the old
// number (checked with the new one) or the password, checked here.
std::optional<CodeAsk> oldPhoneProof(Service &svc, const Json &body, const Identity &id, int64_t now) {
  std::string oldCode = trim(textMember(body, "oldCode", false));
  if (!oldCode.empty()) {
    if (!digitsBetween(oldCode, 6, 6)) refuseOldCode(CodeCheck::Invalid);
    return CodeAsk{*id.phone, oldCode, ""};
  }
  std::string password = textMember(body, "password", false);
  if (password.empty()) throw oldPhoneRefusal("更换手机号需验证原手机号：请输入原手机号收到的验证码或登录密码");
  if (!id.passwordHash) throw oldPhoneRefusal("该账号未设置密码，请用原手机号验证码验证");
  if (!passwordMatches(svc, id, password, now)) throw oldPhoneRefusal("密码不正确");
  return std::nullopt;
}

void bindPhoneRoute(Service &svc, Call &call) {
  Json body = call.jsonBody();
  std::string phone = phoneMember(body);
  std::string code = codeMember(body, 6);
  int64_t now = nowMs();
  const Identity &id = call.who();
  std::optional<CodeAsk> oldAsk;
  if (id.phone && *id.phone != phone) oldAsk = oldPhoneProof(svc, body, id, now);
  // The token's identity is the device: a bind whose reply was lost may be repeated.
  CodeAsk ask{phone, code, "uid:" + id.uid};
  CodeCheck oldCheck{}, check{};
  bool taken = false;
  try {
    svc.db->write([&](Tx &tx) {
      taken = false;
      oldCheck = oldAsk ? checkCodeOf(tx, svc, *oldAsk, now, false) : CodeCheck::Ok;
      if (oldCheck != CodeCheck::Ok) return;
      check = checkCodeOf(tx, svc, ask, now);
      if (check != CodeCheck::Ok) return;
      auto owner = findIdentity(tx, "phone", phone);
      if (owner && owner->uid != id.uid) {
        taken = true;
        return;
      }
      if (oldAsk) consumeCode(tx, svc.otpSecret, *oldAsk, now);
      // The identity keeps its uid and document; an anonymous one becomes an account.
      bindPhone(tx, id.uid, phone, svc.accountTtlMs(), now);
    });
  } catch (const UniqueViolation &) {
    taken = true;  // another identity took the number in the meantime
  }
  refuseOldCode(oldCheck);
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
  int64_t now = nowMs();
  if (id.passwordHash) {
    if (oldPassword.empty()) throw Refusal{400, "WRONG_PASSWORD", "请输入当前密码"};
    if (!passwordMatches(svc, id, oldPassword, now)) throw Refusal{400, "WRONG_PASSWORD", "当前密码不正确"};
    if (oldPassword == newPassword) throw Refusal{400, "SAME_PASSWORD", "新密码不能与当前密码相同"};
  }
  std::string hash = hashPassword(newPassword);
  // Every other device signs in again with the new password; the caller stays signed in.
  svc.db->write([&](Tx &tx) {
    setPasswordHash(tx, id.uid, hash);
    revokeTokens(tx, id.uid, call.bearerToken(), now);
  });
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
  svc.addRoute("POST", "/auth/bind-phone", true, bind(bindPhoneRoute));
  svc.addRoute("POST", "/auth/password", true, bind(changePassword));
}

}  // namespace kestrin
