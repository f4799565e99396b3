// What the routes keep in the database: identities, tokens, one-time codes, counters, uploads.
// Functions taking a Tx run inside the caller's write transaction.
#pragma once
#include <optional>
#include <string>

#include "db.h"

namespace kestrin {

struct Identity {
  std::string uid;
  std::string type;  // "anon" or "account"
  std::optional<std::string> username, phone, passwordHash;
  int64_t createdAt = 0;
  std::string friendCode;
  int64_t shortId = 0;
};

// Columns selected by identity queries, in the order fromRow reads them.
extern const char *const kIdentityColumns;
Identity identityFromRow(const Row &row, size_t first = 0);

std::optional<Identity> findIdentity(Tx &tx, const std::string &column, const std::string &value);
std::optional<Identity> findIdentity(Db &db, const std::string &column, const std::string &value);
// A new identity with a fresh uid whose friend code and account id are both still free.
Identity createIdentity(Tx &tx, const std::string &type, const std::optional<std::string> &phone, int64_t now);

// Issues a token; ttlMs 0 means it never expires. Returns the token text (only its hash is kept).
std::string issueToken(Tx &tx, const std::string &uid, int64_t ttlMs, int64_t now);
// The identity behind a live token, sliding its expiry at most once an hour.
std::optional<Identity> authenticate(Db &db, const std::string &token, int64_t now);
void revokeToken(Db &db, const std::string &token, int64_t now);

// authenticate and, in the same statement, the caller's sync document: its time, and its text
// unless the time equals `since`. An idle pull then costs one database round trip.
struct DocRead {
  Identity id;
  std::optional<int64_t> updatedAt;  // none: no document
  std::optional<std::string> data;
};
std::optional<DocRead> authenticateWithDoc(Db &db, const std::string &token, int64_t now, std::optional<int64_t> since);

// Fixed-window counters. Adds one and returns the new count.
int64_t bumpCounter(Tx &tx, const std::string &key, int64_t window);
int64_t counterValue(Tx &tx, const std::string &key, int64_t window);
int64_t counterValue(Db &db, const std::string &key, int64_t window);

// A value kept in the settings table, created at first use (shared by every service copy).
std::string sharedSecret(Db &db, const std::string &name);

// Drops expired codes, old counters and old quota rows.
void housekeeping(Db &db, int64_t now, const std::string &oldestQuoteDay);

}  // namespace kestrin
