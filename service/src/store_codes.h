// One-time codes sent by SMS: at most one live code per phone number, kept as a keyed hash.
#pragma once
#include <optional>
#include <string>

#include "db.h"

namespace kestrin {

enum class CodeCheck { Ok, Invalid, Expired, TooMany };

// Checks a code inside the caller's transaction. A wrong try is counted (and committed with the
// caller's transaction); a right one consumes the code.
CodeCheck checkCode(Tx &tx, const std::string &secret, const std::string &phone, const std::string &code,
                    int64_t maxAttempts, int64_t now);

// When the number was last sent a code, if ever.
std::optional<int64_t> lastCodeSent(Tx &tx, const std::string &phone);
// Keeps a new code for the number, replacing the previous one.
void storeCode(Tx &tx, const std::string &secret, const std::string &phone, const std::string &code, int64_t sentAt,
               int64_t expiresAt, const std::string &senderIp);
// Forgets the code sent at sentAt (it never left), so the number may ask again at once.
void forgetCode(Db &db, const std::string &phone, int64_t sentAt);

}  // namespace kestrin
