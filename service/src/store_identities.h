// Identities and their tokens. Functions taking a Tx run inside the caller's write transaction.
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
void setUsername(Tx &tx, const std::string &uid, const std::string &username);
void setPasswordHash(Tx &tx, const std::string &uid, const std::string &hash);
// Gives the identity this phone number and makes it an account; its tokens that never expired
// (it was anonymous) get the account lifetime from now.
void bindPhone(Tx &tx, const std::string &uid, const std::string &phone, int64_t accountTtlMs, int64_t now);

// Issues a token; ttlMs 0 means it never expires. Returns the token text (only its hash is kept).
std::string issueToken(Tx &tx, const std::string &uid, int64_t ttlMs, int64_t now);
// The identity behind a live token, sliding its expiry at most once an hour.
std::optional<Identity> authenticate(Db &db, const std::string &token, int64_t now);
void revokeToken(Db &db, const std::string &token, int64_t now);
// Ends every live token of the identity except `keep` (a token text; empty keeps none).
void revokeTokens(Tx &tx, const std::string &uid, const std::string &keep, int64_t now);

bool plausibleToken(const std::string &token);
// The columns of a token row joined with its identity (kTokenSelect) and whether it is live.
extern const char *const kTokenSelect;
constexpr size_t kTokenIdentityColumn = 4;
bool tokenLive(Db &db, const Row &row, const std::string &hash, int64_t now);

// A value kept in the settings table, created at first use (shared by every service copy).
std::string sharedSecret(Db &db, const std::string &name);

}  // namespace kestrin
