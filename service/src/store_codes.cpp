#include "store_codes.h"

#include "crypto.h"

namespace kestrin {
namespace {
std::string codeHash(const std::string &secret, const std::string &phone, const std::string &code) {
  return keyedHashHex(secret, phone + ":" + code);
}
}  // namespace

CodeCheck checkCode(Tx &tx, const std::string &secret, const std::string &phone, const std::string &code,
                    int64_t maxAttempts, int64_t now) {
  auto row = tx.one("SELECT code_hash, expires_at, attempts FROM otp_codes WHERE phone = $1", {phone});
  if (!row || row->text(0).empty()) return CodeCheck::Invalid;
  if (row->integer(2) >= maxAttempts) return CodeCheck::TooMany;
  if (now > row->integer(1)) return CodeCheck::Expired;
  if (!equalConstantTime(row->text(0), codeHash(secret, phone, code))) {
    tx.query("UPDATE otp_codes SET attempts = attempts + 1 WHERE phone = $1", {phone});
    return CodeCheck::Invalid;
  }
  // Consumed, but the row stays so the 60 s resend wait still counts from this send.
  tx.query("UPDATE otp_codes SET code_hash = '' WHERE phone = $1", {phone});
  return CodeCheck::Ok;
}

std::optional<int64_t> lastCodeSent(Tx &tx, const std::string &phone) {
  auto row = tx.one("SELECT sent_at FROM otp_codes WHERE phone = $1", {phone});
  if (!row) return std::nullopt;
  return row->integer(0);
}

void storeCode(Tx &tx, const std::string &secret, const std::string &phone, const std::string &code, int64_t sentAt,
               int64_t expiresAt, const std::string &senderIp) {
  tx.query(
      "INSERT INTO otp_codes (phone, code_hash, sent_at, expires_at, attempts, sender_ip) VALUES ($1, $2, $3, $4, 0, $5)"
      " ON CONFLICT (phone) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at,"
      " expires_at = excluded.expires_at, attempts = 0, sender_ip = excluded.sender_ip",
      {phone, codeHash(secret, phone, code), sentAt, expiresAt, senderIp});
}

void forgetCode(Db &db, const std::string &phone, int64_t sentAt) {
  db.write([&](Tx &tx) { tx.query("DELETE FROM otp_codes WHERE phone = $1 AND sent_at = $2", {phone, sentAt}); });
}

}  // namespace kestrin
