#include "migrations.h"

#include "clock.h"

namespace kestrin {

std::vector<Migration> migrations(Engine engine) {
  const std::string blob = engine == Engine::Sqlite ? "BLOB" : "BYTEA";
  const bool pg = engine == Engine::Postgres;
  return {
      {1,
       {
           // Anonymous identities and accounts share one table: binding a phone turns one into the
           // other without changing its uid.
           "CREATE TABLE identities (uid TEXT PRIMARY KEY, type TEXT NOT NULL, username TEXT UNIQUE,"
           " phone TEXT UNIQUE, password_hash TEXT, created_at BIGINT NOT NULL,"
           " friend_code TEXT NOT NULL UNIQUE, short_id BIGINT NOT NULL UNIQUE, last_seen_at BIGINT)",
           // Only the SHA-256 of a token is kept. expires_at NULL: never expires.
           "CREATE TABLE tokens (hash TEXT PRIMARY KEY, uid TEXT NOT NULL REFERENCES identities(uid),"
           " created_at BIGINT NOT NULL, last_used_at BIGINT NOT NULL, expires_at BIGINT,"
           " ttl_ms BIGINT, revoked_at BIGINT)",
           "CREATE INDEX tokens_uid ON tokens(uid)",
           // data is the received JSON text, so key order and unknown keys come back unchanged.
           "CREATE TABLE sync_docs (uid TEXT PRIMARY KEY REFERENCES identities(uid), data TEXT NOT NULL,"
           " updated_at BIGINT NOT NULL, client_saved_at BIGINT, size BIGINT NOT NULL)",
           "CREATE TABLE otp_codes (phone TEXT PRIMARY KEY, code_hash TEXT NOT NULL, sent_at BIGINT NOT NULL,"
           " expires_at BIGINT NOT NULL, attempts INTEGER NOT NULL, sender_ip TEXT)",
           // Fixed-window counters for every rate limit and quota: (key, window start) → count.
           "CREATE TABLE counters (k TEXT NOT NULL, win BIGINT NOT NULL, n BIGINT NOT NULL,"
           " PRIMARY KEY (k, win))",
           "CREATE TABLE quote_devices (day TEXT NOT NULL, device TEXT NOT NULL, used INTEGER NOT NULL,"
           " last_quote INTEGER NOT NULL, PRIMARY KEY (day, device))",
           "CREATE TABLE uploads (path TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, kind TEXT NOT NULL,"
           " content_type TEXT NOT NULL, bytes " + blob + " NOT NULL, size BIGINT NOT NULL,"
           " created_at BIGINT NOT NULL)",
           "CREATE INDEX uploads_owner ON uploads(owner_uid)",
           "CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT NOT NULL)",
       }},
      // PostgreSQL compresses large values with pglz on every write, several milliseconds for a
      // document of a megabyte; lz4 is many times faster. Pictures are compressed already.
      {2,
       {
           pg ? "ALTER TABLE sync_docs ALTER COLUMN data SET COMPRESSION lz4" : "SELECT 1",
           pg ? "ALTER TABLE uploads ALTER COLUMN bytes SET STORAGE EXTERNAL" : "SELECT 1",
       }},
      {3,
       {
           "CREATE TABLE feedback (id " + std::string(pg ? "BIGSERIAL" : "INTEGER") + " PRIMARY KEY, uid TEXT NOT NULL,"
           " kind TEXT NOT NULL, text TEXT NOT NULL, contact TEXT NOT NULL, created_at BIGINT NOT NULL)",
           "CREATE INDEX feedback_uid ON feedback(uid)",
       }},
      // Friends, shared tasks and personal messages. The display fields are copied from each
      // person's document at every write, so lists of people never read documents.
      {4,
       {
           "ALTER TABLE identities ADD COLUMN nickname TEXT",
           "ALTER TABLE identities ADD COLUMN avatar TEXT",
           "ALTER TABLE identities ADD COLUMN code_claimed_at BIGINT",
           // One row per direction; the remark belongs to the row's owner.
           "CREATE TABLE friends (uid TEXT NOT NULL, friend_uid TEXT NOT NULL, remark TEXT NOT NULL,"
           " created_at BIGINT NOT NULL, PRIMARY KEY (uid, friend_uid))",
           // snapshot and checks are JSON texts written by the service itself.
           "CREATE TABLE shares (id TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, todo_id TEXT NOT NULL,"
           " snapshot TEXT NOT NULL, version BIGINT NOT NULL, checks TEXT NOT NULL, done_state TEXT NOT NULL,"
           " done_at BIGINT, done_by TEXT, done_reason TEXT NOT NULL, created_at BIGINT NOT NULL,"
           " updated_at BIGINT NOT NULL, UNIQUE (owner_uid, todo_id))",
           "CREATE TABLE share_members (share_id TEXT NOT NULL, member_uid TEXT NOT NULL, state TEXT NOT NULL,"
           " added_at BIGINT NOT NULL, answered_at BIGINT, PRIMARY KEY (share_id, member_uid))",
           "CREATE INDEX share_members_member ON share_members(member_uid)",
           "CREATE TABLE messages (id TEXT PRIMARY KEY, recipient_uid TEXT NOT NULL, type TEXT NOT NULL,"
           " title TEXT NOT NULL, body TEXT NOT NULL, created_at BIGINT NOT NULL, read_at BIGINT, ref_share_id TEXT)",
           "CREATE INDEX messages_recipient ON messages(recipient_uid, created_at)",
           // Documents written before this step fill the display fields at their next write.
       }},
      // A used code remembers who used it, so that device may repeat a check whose reply it lost.
      {5,
       {
           "ALTER TABLE otp_codes ADD COLUMN repeat_hash TEXT",
           "ALTER TABLE otp_codes ADD COLUMN used_at BIGINT",
       }},
  };
}

void migrate(Db &db) {
  db.write([&](Tx &tx) {
    // Copies of the service starting together on one PostgreSQL database take turns.
    if (db.engine() == Engine::Postgres) tx.query("SELECT pg_advisory_xact_lock(4711001)");
    tx.query("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    auto row = tx.one("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    int64_t current = row ? row->integer(0) : 0;
    for (const auto &m : migrations(db.engine())) {
      if (m.version <= current) continue;
      for (const auto &s : m.statements) tx.query(s);
      tx.query("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)", {int64_t(m.version), nowMs()});
    }
  });
}

}  // namespace kestrin
