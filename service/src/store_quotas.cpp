/*
 * Counts events per key and window, and adds up what identities store. A counter row appears at
 * its first bump, and a missing row reads as zero. The functions taking a Tx leave the commit to
 * their caller, while takeAttempt opens its own write so that checking and counting happen
 * together.
 */
#include "store_quotas.h"

namespace kestrin {

// Inserting and adding are one statement, so the first call in a window returns 1 and the next 2,
// with no read beforehand.
int64_t bumpCounter(Tx &tx, const std::string &key, int64_t window) {
  auto row = tx.one(
      "INSERT INTO counters (k, win, n) VALUES ($1, $2, 1)"
      " ON CONFLICT (k, win) DO UPDATE SET n = counters.n + 1 RETURNING n",
      {key, window});
  return row ? row->integer(0) : 0;
}

int64_t counterValue(Tx &tx, const std::string &key, int64_t window) {
  auto row = tx.one("SELECT n FROM counters WHERE k = $1 AND win = $2", {key, window});
  return row ? row->integer(0) : 0;
}

bool takeAttempt(Db &db, const std::vector<std::string> &keys, int64_t window, int64_t limit) {
  bool taken = false;
  db.write([&](Tx &tx) {
    taken = false;
    // All keys are checked before one is bumped. With limit 5 and counts 2 and 5, the second key
    // refuses and the first stays at 2.
    for (const auto &key : keys)
      if (counterValue(tx, key, window) >= limit) return;
    for (const auto &key : keys) bumpCounter(tx, key, window);
    taken = true;
  });
  return taken;
}

void returnAttempt(Tx &tx, const std::vector<std::string> &keys, int64_t window) {
  // The n > 0 condition keeps a counter from going negative, and a missing row stays missing.
  for (const auto &key : keys) tx.query("UPDATE counters SET n = n - 1 WHERE k = $1 AND win = $2 AND n > 0", {key, window});
}

QuoteUse quoteUse(Tx &tx, const std::string &day, const std::string &device) {
  auto row = tx.one("SELECT used, last_quote FROM quote_devices WHERE day = $1 AND device = $2", {day, device});
  if (!row) return {};
  return {row->integer(0), row->integer(1)};
}

void recordQuote(Tx &tx, const std::string &day, const std::string &device, int64_t quote) {
  tx.query(
      "INSERT INTO quote_devices (day, device, used, last_quote) VALUES ($1, $2, 1, $3)"
      " ON CONFLICT (day, device) DO UPDATE SET used = quote_devices.used + 1, last_quote = excluded.last_quote",
      {day, device, quote});
}

int64_t uploadBytes(Tx &tx, const std::string &uid) {
  return tx.one("SELECT COALESCE(SUM(size), 0) FROM uploads WHERE owner_uid = $1", {uid})->integer(0);
}

int64_t documentBytes(Tx &tx, const std::string &uid) {
  auto row = tx.one("SELECT size FROM sync_docs WHERE uid = $1", {uid});
  return row ? row->integer(0) : 0;
}

// Uploads are summed per owner before the join, so a document's size is not repeated for each
// upload. Identities with neither a document nor an upload are left out.
std::vector<Usage> usageByIdentity(Db &db) {
  auto rows = db.read(
      "SELECT i.uid, i.type, COALESCE(d.size, 0), COALESCE(u.bytes, 0), COALESCE(u.n, 0) FROM identities i"
      " LEFT JOIN sync_docs d ON d.uid = i.uid"
      " LEFT JOIN (SELECT owner_uid, SUM(size) AS bytes, COUNT(*) AS n FROM uploads GROUP BY owner_uid) u"
      " ON u.owner_uid = i.uid"
      " WHERE d.uid IS NOT NULL OR u.owner_uid IS NOT NULL"
      " ORDER BY COALESCE(d.size, 0) + COALESCE(u.bytes, 0) DESC, i.uid");
  std::vector<Usage> out;
  for (const auto &r : rows) out.push_back({r.text(0), r.text(1), r.integer(2), r.integer(3), r.integer(4)});
  return out;
}

}  // namespace kestrin
