/*
 * Stores shares and their members in two tables and turns joined rows back into structs. The share
 * queries select one common column list, which shareFromRow reads by position, and queries that
 * need more columns add them after or read them separately. Most functions run inside the caller's
 * transaction, so a caller can combine several steps into one change; the two listings at the end
 * read through Db directly.
 */
#include "store_shares.h"

#include <map>

namespace kestrin {
namespace {

// The order here is the order shareFromRow reads, starting at column 0. A column added or moved
// must change there too, and in kShareColumnCount. The s. prefix means every query using the list
// has to alias shares as s.
const char *const kShareColumns =
    "s.id, s.owner_uid, s.todo_id, s.snapshot, s.checks, s.version, s.done_state, s.done_at, s.done_by, s.done_reason,"
    " s.created_at, s.updated_at";
// Where the columns after a share begin: receivedShares finds the member state at 12 and the owner
// from 13 on.
constexpr size_t kShareColumnCount = 12;

Share shareFromRow(Row &row) {
  Share s;
  s.id = row.take(0);
  s.ownerUid = row.take(1);
  s.todoId = row.take(2);
  s.snapshot = row.take(3);
  s.checks = row.take(4);
  s.version = row.integer(5);
  // A null done_at becomes 0 and a null done_by becomes an empty string; saveShare writes both
  // back as null.
  s.done = {row.take(6), row.isNull(7) ? 0 : row.integer(7), row.optText(8).value_or(""), row.take(9)};
  s.createdAt = row.integer(10);
  s.updatedAt = row.integer(11);
  return s;
}

// The condition becomes part of the SQL text, so it must be fixed text from this code, with the
// values passed through params.
std::optional<Share> oneShare(Tx &tx, const std::string &where, const Params &params) {
  auto row = tx.one(std::string("SELECT ") + kShareColumns + " FROM shares s WHERE " + where, params);
  if (!row) return std::nullopt;
  return shareFromRow(*row);
}

}  // namespace

std::optional<Share> findShare(Tx &tx, const std::string &id) { return oneShare(tx, "s.id = $1", {id}); }

std::optional<Share> findShareOfTask(Tx &tx, const std::string &owner, const std::string &todoId) {
  return oneShare(tx, "s.owner_uid = $1 AND s.todo_id = $2", {owner, todoId});
}

std::vector<Member> shareMembers(Tx &tx, const std::string &shareId) {
  auto rows = tx.query(std::string("SELECT m.state, ") + kPersonColumns +
                           " FROM share_members m JOIN identities i ON i.uid = m.member_uid WHERE m.share_id = $1"
                           " ORDER BY m.added_at, m.member_uid",
                       {shareId});
  std::vector<Member> out;
  for (const auto &r : rows) {
    // Column 0 holds the member state, so the person's columns start at 1.
    Person p = personFromRow(r, 1);
    out.push_back({p.uid, r.text(0), p});
  }
  return out;
}

int64_t sharesOwned(Tx &tx, const std::string &owner) {
  return tx.one("SELECT COUNT(*) FROM shares WHERE owner_uid = $1", {owner})->integer(0);
}

// The condition covers both directions, so swapping a and b gives the same shares. Shares where
// both are only members of a third person's task don't match.
std::vector<Share> sharesBetween(Tx &tx, const std::string &a, const std::string &b) {
  auto rows = tx.query(std::string("SELECT ") + kShareColumns +
                           " FROM shares s JOIN share_members m ON m.share_id = s.id"
                           " WHERE (s.owner_uid = $1 AND m.member_uid = $2) OR (s.owner_uid = $2 AND m.member_uid = $1)",
                       {a, b});
  std::vector<Share> out;
  for (auto &r : rows) out.push_back(shareFromRow(r));
  return out;
}

void saveShare(Tx &tx, const Share &s) {
  // On an existing id the owner, task and creation time keep their stored values, even if the
  // struct holds others; the remaining columns are replaced.
  tx.query(
      "INSERT INTO shares (id, owner_uid, todo_id, snapshot, checks, version, done_state, done_at, done_by, done_reason,"
      " created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
      " ON CONFLICT (id) DO UPDATE SET snapshot = excluded.snapshot, checks = excluded.checks, version = excluded.version,"
      " done_state = excluded.done_state, done_at = excluded.done_at, done_by = excluded.done_by,"
      " done_reason = excluded.done_reason, updated_at = excluded.updated_at",
      {s.id, s.ownerUid, s.todoId, s.snapshot, s.checks, s.version, s.done.state, s.done.at ? Value(s.done.at) : Value(),
       s.done.by.empty() ? Value() : Value(s.done.by), s.done.reason, s.createdAt, s.updatedAt});
}

void deleteShare(Tx &tx, const std::string &id) {
  // Member rows go first, so none is left pointing at a share that is gone.
  tx.query("DELETE FROM share_members WHERE share_id = $1", {id});
  tx.query("DELETE FROM shares WHERE id = $1", {id});
}

void addMember(Tx &tx, const std::string &shareId, const std::string &uid, int64_t now) {
  // Adding someone who is already a member changes nothing: an accepted answer isn't set back to
  // pending.
  tx.query("INSERT INTO share_members (share_id, member_uid, state, added_at) VALUES ($1, $2, 'pending', $3)"
           " ON CONFLICT DO NOTHING",
           {shareId, uid, now});
}

void removeMember(Tx &tx, const std::string &shareId, const std::string &uid) {
  tx.query("DELETE FROM share_members WHERE share_id = $1 AND member_uid = $2", {shareId, uid});
}

std::optional<std::string> memberState(Tx &tx, const std::string &shareId, const std::string &uid) {
  auto row = tx.one("SELECT state FROM share_members WHERE share_id = $1 AND member_uid = $2", {shareId, uid});
  if (!row) return std::nullopt;
  return row->text(0);
}

void setMemberState(Tx &tx, const std::string &shareId, const std::string &uid, const std::string &state, int64_t now) {
  // Updates an existing membership only; for a uid that isn't a member it does nothing and reports
  // nothing.
  tx.query("UPDATE share_members SET state = $3, answered_at = $4 WHERE share_id = $1 AND member_uid = $2",
           {shareId, uid, state, now});
}

std::vector<ReceivedShare> receivedShares(Db &db, const std::string &uid) {
  auto rows = db.read(std::string("SELECT ") + kShareColumns + ", m.state, " + kPersonColumns +
                          " FROM share_members m JOIN shares s ON s.id = m.share_id JOIN identities i ON i.uid = s.owner_uid"
                          " WHERE m.member_uid = $1 ORDER BY s.updated_at DESC, s.id",
                      {uid});
  std::vector<ReceivedShare> out;
  out.reserve(rows.size());
  for (auto &r : rows) {
    Person owner = personFromRow(r, kShareColumnCount + 1);
    std::string state = r.text(kShareColumnCount);
    out.push_back({shareFromRow(r), std::move(state), std::move(owner)});
  }
  return out;
}

// Uses two queries however many shares there are: one for the shares, one for all their members,
// which are then matched by share id.
std::vector<SentShare> sentShares(Db &db, const std::string &uid) {
  auto shares = db.read(std::string("SELECT ") + kShareColumns + " FROM shares s WHERE s.owner_uid = $1 ORDER BY s.updated_at DESC, s.id", {uid});
  auto members = db.read(std::string("SELECT m.share_id, m.state, ") + kPersonColumns +
                             " FROM shares s JOIN share_members m ON m.share_id = s.id JOIN identities i ON i.uid = m.member_uid"
                             " WHERE s.owner_uid = $1 ORDER BY m.added_at, m.member_uid",
                         {uid});
  std::map<std::string, std::vector<Member>> byShare;
  for (const auto &r : members) {
    Person p = personFromRow(r, 2);
    // Rows arrive ordered by the time they were added, so each share's list keeps that order.
    byShare[r.text(0)].push_back({p.uid, r.text(1), p});
  }
  std::vector<SentShare> out;
  out.reserve(shares.size());
  for (auto &r : shares) {
    Share s = shareFromRow(r);
    // A share without members gets an empty list from the map lookup. The lookup must come before
    // s is moved away, since it needs s.id.
    auto m = std::move(byShare[s.id]);
    out.push_back({std::move(s), std::move(m)});
  }
  return out;
}

}  // namespace kestrin
