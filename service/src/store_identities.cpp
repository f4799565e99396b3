/*
 * Creates and finds identities and carries their access tokens from issue to revocation. The
 * tokens table holds a SHA-256 hash instead of the token: authenticate hashes what it is given,
 * joins the identity, and lets tokenLive judge the row and extend its expiry. A token issued
 * without a lifetime stays live until it is revoked or bindPhone gives it one. Rows are read by
 * position, so the column lists and their readers must change together.
 */
#include "store_identities.h"

#include <stdexcept>

#include "crypto.h"
#include "ids.h"

namespace kestrin {

// The order matches identityFromRow; kTokenSelect repeats it after four token columns.
const char *const kIdentityColumns = "uid, type, username, phone, password_hash, created_at, friend_code, short_id";

Identity identityFromRow(const Row &row, size_t f) {
  Identity id;
  id.uid = row.text(f);
  id.type = row.text(f + 1);
  id.username = row.optText(f + 2);
  id.phone = row.optText(f + 3);
  id.passwordHash = row.optText(f + 4);
  id.createdAt = row.integer(f + 5);
  id.friendCode = row.text(f + 6);
  id.shortId = row.integer(f + 7);
  return id;
}

namespace {
std::string identityQuery(const std::string &column) {
  // column is one of our own names, never outside input.
  if (column != "uid" && column != "phone" && column != "username") throw std::logic_error("bad identity column");
  return std::string("SELECT ") + kIdentityColumns + " FROM identities WHERE " + column + " = $1";
}
}  // namespace

std::optional<Identity> findIdentity(Tx &tx, const std::string &column, const std::string &value) {
  auto row = tx.one(identityQuery(column), {value});
  if (!row) return std::nullopt;
  return identityFromRow(*row);
}

std::optional<Identity> findIdentity(Db &db, const std::string &column, const std::string &value) {
  auto row = db.readOne(identityQuery(column), {value});
  if (!row) return std::nullopt;
  return identityFromRow(*row);
}

Identity createIdentity(Tx &tx, const std::string &type, const std::optional<std::string> &phone, int64_t now) {
  // ON CONFLICT DO NOTHING turns a clash into an empty result instead of an error, so the
  // transaction stays usable and the next round can try a new uid, with the friend code and short
  // id derived from it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Identity id;
    id.uid = newUid();
    id.type = type;
    id.phone = phone;
    id.createdAt = now;
    id.friendCode = friendCodeFor(id.uid);
    id.shortId = shortIdFor(id.uid);
    auto rows = tx.query(
        "INSERT INTO identities (uid, type, phone, created_at, friend_code, short_id, last_seen_at)"
        " VALUES ($1, $2, $3, $4, $5, $6, $4) ON CONFLICT DO NOTHING RETURNING uid",
        {id.uid, id.type, phone ? Value(*phone) : Value(), now, id.friendCode, id.shortId});
    if (!rows.empty()) return id;
    // The number registered meanwhile: no other uid would help.
    if (phone && tx.one("SELECT 1 FROM identities WHERE phone = $1", {*phone})) throw UniqueViolation("phone taken");
  }
  throw std::runtime_error("no free identity after 50 tries");
}

std::string issueToken(Tx &tx, const std::string &uid, int64_t ttlMs, int64_t now) {
  std::string token = newAccessToken();
  // A ttlMs of 0 or less stores NULL for both expiry and lifetime, which tokenLive takes as no
  // expiry. $3 serves as creation and last use.
  tx.query("INSERT INTO tokens (hash, uid, created_at, last_used_at, expires_at, ttl_ms) VALUES ($1, $2, $3, $3, $4, $5)",
           {sha256Hex(token), uid, now, ttlMs > 0 ? Value(now + ttlMs) : Value(), ttlMs > 0 ? Value(ttlMs) : Value()});
  return token;
}

const char *const kTokenSelect =
    "SELECT t.expires_at, t.revoked_at, t.last_used_at, t.ttl_ms, i.uid, i.type, i.username, i.phone,"
    " i.password_hash, i.created_at, i.friend_code, i.short_id";

bool tokenLive(Db &db, const Row &row, const std::string &hash, int64_t now) {
  if (!row.isNull(1)) return false;
  // The expiry moment itself is already too late: a token expiring at 5000 fails when now is 5000.
  if (!row.isNull(0) && now >= row.integer(0)) return false;
  if (!row.isNull(3)) {
    int64_t ttl = row.integer(3);
    // Renewal waits until the last use is more than an hour or half the lifetime ago, whichever is
    // shorter, so most requests need no write. A lifetime of 20 minutes renews after 10 minutes,
    // one of 30 days after an hour.
    if (now - row.integer(2) > std::min<int64_t>(3600000, ttl / 2)) {
      db.write([&](Tx &tx) {
        // The revoked_at test keeps a token revoked since the read from being given a new expiry.
        tx.query("UPDATE tokens SET last_used_at = $2, expires_at = $3 WHERE hash = $1 AND revoked_at IS NULL",
                 {hash, now, now + ttl});
      });
    }
  }
  return true;
}

// Rejects empty or oversized input before any hashing or database work.
bool plausibleToken(const std::string &token) { return !token.empty() && token.size() <= 200; }

std::optional<Identity> authenticate(Db &db, const std::string &token, int64_t now) {
  if (!plausibleToken(token)) return std::nullopt;
  std::string hash = sha256Hex(token);
  auto row = db.readOne(std::string(kTokenSelect) + " FROM tokens t JOIN identities i ON i.uid = t.uid WHERE t.hash = $1", {hash});
  if (!row || !tokenLive(db, *row, hash, now)) return std::nullopt;
  return identityFromRow(*row, kTokenIdentityColumn);
}

void revokeToken(Db &db, const std::string &token, int64_t now) {
  if (!plausibleToken(token)) return;
  db.write([&](Tx &tx) {
    // A token already revoked keeps its first revocation time.
    tx.query("UPDATE tokens SET revoked_at = $2 WHERE hash = $1 AND revoked_at IS NULL", {sha256Hex(token), now});
  });
}

void revokeTokens(Tx &tx, const std::string &uid, const std::string &keep, int64_t now) {
  // The token in `keep` is spared by its hash, so one session can go on while the identity's
  // others end.
  tx.query("UPDATE tokens SET revoked_at = $3 WHERE uid = $1 AND hash <> $2 AND revoked_at IS NULL",
           {uid, keep.empty() ? std::string() : sha256Hex(keep), now});
}

void setUsername(Tx &tx, const std::string &uid, const std::string &username) {
  tx.query("UPDATE identities SET username = $2 WHERE uid = $1", {uid, username});
}

void setPasswordHash(Tx &tx, const std::string &uid, const std::string &hash) {
  tx.query("UPDATE identities SET password_hash = $2 WHERE uid = $1", {uid, hash});
}

void bindPhone(Tx &tx, const std::string &uid, const std::string &phone, int64_t accountTtlMs, int64_t now) {
  tx.query("UPDATE identities SET phone = $2, type = 'account' WHERE uid = $1", {uid, phone});
  // Only live tokens without a lifetime are changed: they get the account's lifetime counted from
  // now, while tokens that already have one keep it.
  tx.query("UPDATE tokens SET ttl_ms = $2, expires_at = $3, last_used_at = $4"
           " WHERE uid = $1 AND ttl_ms IS NULL AND revoked_at IS NULL",
           {uid, accountTtlMs, now + accountTtlMs, now});
}

std::string sharedSecret(Db &db, const std::string &name) {
  std::string value;
  db.write([&](Tx &tx) {
    // The insert comes first and yields to an existing row, and the read then returns whichever
    // value stands. Concurrent first calls therefore agree on one secret, and a fresh random value
    // is dropped when the name is already there.
    tx.query("INSERT INTO settings (k, v) VALUES ($1, $2) ON CONFLICT (k) DO NOTHING", {name, randomHex(32)});
    value = tx.one("SELECT v FROM settings WHERE k = $1", {name})->text(0);
  });
  return value;
}

}  // namespace kestrin
