/*
 * Keeps one row per phone number in otp_codes and moves it through its states: storeCode fills it,
 * checkCode compares a keyed hash and counts wrong tries, and consumeCode blanks that hash so the
 * row stays as a used code. checkCode tells used from live by the blank hash and then leaves the
 * answer to checkRepeat. Apart from forgetCode, these run in the caller's transaction, so their
 * updates last only if it commits.
 */
#include "store_codes.h"

#include "crypto.h"

namespace kestrin {
namespace {
// The number is part of the hashed text, so the same code sent to two numbers gives two hashes.
std::string codeHash(const std::string &secret, const std::string &phone, const std::string &code) {
  return keyedHashHex(secret, phone + ":" + code);
}

std::string repeatHash(const std::string &secret, const CodeAsk &ask) {
  return keyedHashHex(secret, ask.phone + ":" + ask.code + ":" + ask.device);
}

// A used code asked again: right only for the device that used it, once, within the window.
CodeCheck checkRepeat(Tx &tx, const std::string &secret, const CodeAsk &ask, const Row &row, int64_t now,
                      bool consume) {
  // Columns 3 and 4 are repeat_hash and used_at in checkCode's SELECT. A null repeat_hash means no
  // device was named or the repeat is spent. A code used at 1000000 passes at 1060000 but not at
  // 1060001.
  if (ask.device.empty() || row.isNull(3) || row.isNull(4) || now - row.integer(4) > kCodeRepeatWindowMs)
    return CodeCheck::Invalid;
  if (!equalConstantTime(row.text(3), repeatHash(secret, ask))) return CodeCheck::Invalid;
  if (consume) tx.query("UPDATE otp_codes SET repeat_hash = NULL WHERE phone = $1", {ask.phone});
  return CodeCheck::Ok;
}
}  // namespace

CodeCheck checkCode(Tx &tx, const std::string &secret, const CodeAsk &ask, int64_t maxAttempts, int64_t now,
                    bool consume) {
  auto row = tx.one("SELECT code_hash, expires_at, attempts, repeat_hash, used_at FROM otp_codes WHERE phone = $1",
                    {ask.phone});
  if (!row) return CodeCheck::Invalid;
  if (row->text(0).empty()) return checkRepeat(tx, secret, ask, *row, now, consume);
  // The limit is tested before the hash, so once attempts reach maxAttempts even the right code
  // gives TooMany.
  if (row->integer(2) >= maxAttempts) return CodeCheck::TooMany;
  if (now > row->integer(1)) return CodeCheck::Expired;
  if (!equalConstantTime(row->text(0), codeHash(secret, ask.phone, ask.code))) {
    tx.query("UPDATE otp_codes SET attempts = attempts + 1 WHERE phone = $1", {ask.phone});
    return CodeCheck::Invalid;
  }
  if (consume) consumeCode(tx, secret, ask, now);
  return CodeCheck::Ok;
}

void consumeCode(Tx &tx, const std::string &secret, const CodeAsk &ask, int64_t now) {
  // The row stays so the 60 s resend wait still counts from this send.
  tx.query("UPDATE otp_codes SET code_hash = '', repeat_hash = $2, used_at = $3 WHERE phone = $1",
           {ask.phone, ask.device.empty() ? Value() : Value(repeatHash(secret, ask)), now});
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
      " expires_at = excluded.expires_at, attempts = 0, sender_ip = excluded.sender_ip,"
      " repeat_hash = NULL, used_at = NULL",
      {phone, codeHash(secret, phone, code), sentAt, expiresAt, senderIp});
}

void forgetCode(Db &db, const std::string &phone, int64_t sentAt) {
  // Matching sent_at as well spares a newer code stored for the number meanwhile.
  db.write([&](Tx &tx) { tx.query("DELETE FROM otp_codes WHERE phone = $1 AND sent_at = $2", {phone, sentAt}); });
}

}  // namespace kestrin
