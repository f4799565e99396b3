/*
 * Keeps each recipient's messages in one table and trims it as it grows. Adding a message also
 * deletes that recipient's expired and surplus rows in the same transaction, so no separate
 * cleanup runs here. Listing and marking as read both match on the recipient, so an id alone
 * reaches nothing.
 */
#include "store_notify.h"

#include "crypto.h"

namespace kestrin {

void addMessage(Tx &tx, const std::string &recipient, const std::string &type, const std::string &title,
                const std::string &body, const std::string &shareId, int64_t now) {
  tx.query("INSERT INTO messages (id, recipient_uid, type, title, body, created_at, ref_share_id) VALUES ($1, $2, $3, $4, $5, $6, $7)",
           {"m" + randomHex(10), recipient, type, title, body, now, shareId.empty() ? Value() : Value(shareId)});
  tx.query("DELETE FROM messages WHERE recipient_uid = $1 AND created_at < $2", {recipient, now - kMessageKeepMs});
  // The new row is already in and counts towards the limit: with 503 rows left, the 3 oldest go.
  // One call drops at most 1000.
  auto beyond = tx.query("SELECT id FROM messages WHERE recipient_uid = $1 ORDER BY created_at DESC, id DESC LIMIT 1000 OFFSET $2",
                         {recipient, kMessagesKept});
  for (const auto &row : beyond) tx.query("DELETE FROM messages WHERE id = $1", {row.text(0)});
}

std::vector<Message> listMessages(Db &db, const std::string &recipient, int64_t limit, int64_t now) {
  // Trimming happens only on an add, so expired rows can linger; the age condition hides them.
  auto rows = db.read(
      "SELECT id, type, title, body, COALESCE(ref_share_id, ''), created_at, CASE WHEN read_at IS NULL THEN 0 ELSE 1 END FROM messages"
      " WHERE recipient_uid = $1 AND created_at >= $2 ORDER BY created_at DESC, id DESC LIMIT $3",
      {recipient, now - kMessageKeepMs, limit});
  std::vector<Message> out;
  for (const auto &r : rows) out.push_back({r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5), r.integer(6) != 0});
  return out;
}

bool markMessageRead(Db &db, const std::string &recipient, const std::string &id, int64_t now) {
  bool found = false;
  db.write([&](Tx &tx) {
    found = tx.one("SELECT 1 FROM messages WHERE id = $1 AND recipient_uid = $2", {id, recipient}).has_value();
    // A repeated call still returns true but keeps the first read time.
    if (found) tx.query("UPDATE messages SET read_at = $3 WHERE id = $1 AND recipient_uid = $2 AND read_at IS NULL", {id, recipient, now});
  });
  return found;
}

}  // namespace kestrin
