/*
 * Loads people from identities and keeps a friendship as two mirrored rows, one per side, so each
 * side has its own remark and a lookup starts from its own uid. Functions that take a Tx join the
 * caller's transaction, so a check and the write resting on it can commit together; those that
 * take a Db do their own read or write.
 */
#include "store_friends.h"

namespace kestrin {

// personFromRow reads these by position, so a column added or moved here needs the same change
// there.
const char *const kPersonColumns = "i.uid, i.type, i.username, i.phone, i.nickname, i.avatar, i.short_id";

// f is the index of the first Person column, which lets a query put its own columns ahead of them.
Person personFromRow(const Row &row, size_t f) {
  Person p;
  p.uid = row.text(f);
  p.type = row.text(f + 1);
  p.username = row.optText(f + 2);
  p.phone = row.optText(f + 3);
  p.nickname = row.optText(f + 4);
  p.avatar = row.optText(f + 5);
  p.shortId = row.integer(f + 6);
  return p;
}

std::string maskedPhone(const std::string &phone) {
  // At 7 characters the first three and last four would together show the whole number; "12345678"
  // is long enough and becomes "123****5678".
  if (phone.size() <= 7) return "****";
  return phone.substr(0, 3) + "****" + phone.substr(phone.size() - 4);
}

std::string displayName(const Person &p) {
  // An empty field counts as absent at each step, so the name falls through to the next choice.
  if (p.nickname && !p.nickname->empty()) return *p.nickname;
  if (p.username && !p.username->empty()) return *p.username;
  if (p.phone && !p.phone->empty()) return maskedPhone(*p.phone);
  return "用户" + std::to_string(p.shortId);
}

void storeDisplayFields(Tx &tx, const std::string &uid, const DocProfile &profile) {
  auto opt = [](const std::optional<std::string> &v) { return v ? Value(*v) : Value(); };
  // A field missing from the profile is written as NULL, so dropping the nickname from the
  // document clears it here too.
  tx.query("UPDATE identities SET nickname = $2, avatar = $3 WHERE uid = $1", {uid, opt(profile.nickname), opt(profile.avatar)});
}

namespace {

std::optional<Person> findAccount(Db &db, const char *where, const Value &key) {
  // `where` is one of this file's own conditions, never outside input.
  auto row = db.readOne(std::string("SELECT ") + kPersonColumns + " FROM identities i WHERE i.type = 'account' AND " + where, {key});
  if (!row) return std::nullopt;
  return personFromRow(*row);
}

}  // namespace

std::optional<Person> findAccountByCode(Db &db, const std::string &code) { return findAccount(db, "i.friend_code = $1", code); }
std::optional<Person> findAccountByPhone(Db &db, const std::string &phone) { return findAccount(db, "i.phone = $1", phone); }
std::optional<Person> findAccountByShortId(Db &db, int64_t id) { return findAccount(db, "i.short_id = $1", id); }

// Unlike the account lookups above, this one also finds anonymous identities, and it sees the
// caller's uncommitted changes.
std::optional<Person> findPerson(Tx &tx, const std::string &uid) {
  auto row = tx.one(std::string("SELECT ") + kPersonColumns + " FROM identities i WHERE i.uid = $1", {uid});
  if (!row) return std::nullopt;
  return personFromRow(*row);
}

std::vector<Friend> listFriends(Db &db, const std::string &uid) {
  auto rows = db.read(std::string("SELECT f.remark, f.created_at, ") + kPersonColumns +
                          " FROM friends f JOIN identities i ON i.uid = f.friend_uid WHERE f.uid = $1"
                          " ORDER BY f.created_at DESC, f.friend_uid",
                      {uid});
  std::vector<Friend> out;
  out.reserve(rows.size());
  // The remark and time are columns 0 and 1, so the person starts at column 2.
  for (const auto &row : rows) out.push_back({personFromRow(row, 2), row.text(0), row.integer(1)});
  return out;
}

bool areFriends(Tx &tx, const std::string &a, const std::string &b) {
  return tx.one("SELECT 1 FROM friends WHERE uid = $1 AND friend_uid = $2", {a, b}).has_value();
}

std::vector<std::string> friendsAmong(Tx &tx, const std::string &uid, const std::vector<std::string> &uids) {
  std::vector<std::string> out;
  for (const auto &other : uids)
    if (areFriends(tx, uid, other)) out.push_back(other);
  return out;
}

BindOutcome bindFriends(Tx &tx, const std::string &uid, const std::string &other, int64_t cap, int64_t now) {
  // Friendship is tested before the cap, so an existing pair at its limit still gets Exists.
  if (areFriends(tx, uid, other)) return BindOutcome::Exists;
  // Either side can refuse: with a cap of 100, a side with 99 friends passes and one with 100 does
  // not.
  for (const auto &side : {uid, other})
    if (tx.one("SELECT COUNT(*) FROM friends WHERE uid = $1", {side})->integer(0) >= cap) return BindOutcome::FriendLimit;
  // A row that already exists is kept as it is, with its remark.
  const char *insert = "INSERT INTO friends (uid, friend_uid, remark, created_at) VALUES ($1, $2, '', $3) ON CONFLICT DO NOTHING";
  tx.query(insert, {uid, other, now});
  tx.query(insert, {other, uid, now});
  return BindOutcome::Bound;
}

std::optional<std::string> setRemark(Db &db, const std::string &uid, const std::string &other, const std::string &remark) {
  bool found = false;
  db.write([&](Tx &tx) {
    found = !tx.query("UPDATE friends SET remark = $3 WHERE uid = $1 AND friend_uid = $2 RETURNING uid", {uid, other, remark}).empty();
  });
  if (!found) return std::nullopt;
  return remark;
}

bool removeFriendship(Tx &tx, const std::string &a, const std::string &b) {
  // One statement covers both directions, and a single deleted row is enough for true.
  auto gone = tx.query("DELETE FROM friends WHERE (uid = $1 AND friend_uid = $2) OR (uid = $2 AND friend_uid = $1) RETURNING uid", {a, b});
  return !gone.empty();
}

void claimCode(Db &db, const std::string &uid, int64_t now) {
  // The IS NULL test keeps the first time; later calls change nothing.
  db.write([&](Tx &tx) { tx.query("UPDATE identities SET code_claimed_at = $2 WHERE uid = $1 AND code_claimed_at IS NULL", {uid, now}); });
}

}  // namespace kestrin
