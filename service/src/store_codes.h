// One-time codes sent by SMS: at most one live code per phone number, kept as a keyed hash.
#pragma once
#include <optional>
#include <string>

#include "db.h"

namespace kestrin {

enum class CodeCheck { Ok, Invalid, Expired, TooMany };

// How long after a successful check the same device may repeat it: a client whose check timed
// out cannot tell whether it arrived and used the code.
constexpr int64_t kCodeRepeatWindowMs = 60 * 1000;

// A code presented for a number, and who presents it (empty: nobody the service can tell apart).
struct CodeAsk {
  std::string phone;
  std::string code;
  std::string device;
};

// Checks a code inside the caller's transaction. A wrong try is counted (and committed with the
// caller's transaction); a right one is consumed unless `consume` is false (see consumeCode).
// A used code is right once more for the device that used it, within kCodeRepeatWindowMs.
CodeCheck checkCode(Tx &tx, const std::string &secret, const CodeAsk &ask, int64_t maxAttempts, int64_t now,
                    bool consume = true);
// Uses up a code that checkCode accepted without consuming.
void consumeCode(Tx &tx, const std::string &secret, const CodeAsk &ask, int64_t now);

// When the number was last sent a code, if ever.
std::optional<int64_t> lastCodeSent(Tx &tx, const std::string &phone);
// Keeps a new code for the number, replacing the previous one.
void storeCode(Tx &tx, const std::string &secret, const std::string &phone, const std::string &code, int64_t sentAt,
               int64_t expiresAt, const std::string &senderIp);
// Forgets the code sent at sentAt (it never left), so the number may ask again at once.
void forgetCode(Db &db, const std::string &phone, int64_t sentAt);

}  // namespace kestrin
