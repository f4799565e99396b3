/*
 * Reads and replaces the sync document of an identity, with updated_at as its version. The read
 * fetches token, identity and document in one statement and leaves the text out when the caller
 * already holds that version. The write picks one of three SQL forms by base; a form that returns
 * no row means a conflict. Each stored write raises updated_at, even if the clock stands still.
 */
#include "store_documents.h"

#include "crypto.h"
#include "doc_profile.h"
#include "store_friends.h"
#include "store_quotas.h"

namespace kestrin {

std::optional<DocRead> authenticateWithDoc(Db &db, const std::string &token, int64_t now, std::optional<int64_t> since) {
  if (!plausibleToken(token)) return std::nullopt;
  std::string hash = sha256Hex(token);
  // A comparison with NULL is never true in SQL, so a call without `since` falls to the ELSE
  // branch and gets the text.
  auto row = db.readOne(std::string(kTokenSelect) +
                            ", d.updated_at, CASE WHEN d.updated_at = $2 THEN NULL ELSE d.data END"
                            " FROM tokens t JOIN identities i ON i.uid = t.uid LEFT JOIN sync_docs d ON d.uid = t.uid"
                            " WHERE t.hash = $1",
                        {hash, since ? Value(*since) : Value()});
  if (!row || !tokenLive(db, *row, hash, now)) return std::nullopt;
  DocRead read{identityFromRow(*row, kTokenIdentityColumn), std::nullopt, std::nullopt};
  // kTokenSelect fills columns 0 to 11, so the time is 12 and the text 13. A null text means no
  // document or an unchanged one; updatedAt tells which.
  if (!row->isNull(12)) read.updatedAt = row->integer(12);
  if (!row->isNull(13)) read.data = row->take(13);
  return read;
}

DocWrite writeDocument(Db &db, const std::string &uid, std::string_view data, std::optional<int64_t> clientSavedAt,
                       std::optional<int64_t> base, int64_t storageCap, int64_t now) {
  int64_t size = int64_t(data.size());
  // The text is bound where it lies in the request body: no copy of the document.
  Params params = {uid, TextView{data}, now, clientSavedAt ? Value(*clientSavedAt) : Value(), size};
  DocWrite result{DocWrite::Outcome::Stored, 0};
  DocProfile profile = readDocProfile(data);
  db.write([&](Tx &tx) {
    // The function can run a second time after a failed batch is rolled back, so it starts from a
    // fresh result.
    result = {DocWrite::Outcome::Stored, 0};
    if (uploadBytes(tx, uid) + size > storageCap) {
      result.outcome = DocWrite::Outcome::StorageFull;
      return;
    }
    std::optional<Row> row;
    if (!base) {
      // With a stored time of 1000 and a clock at 990, the new time is 1001.
      row = tx.one(
          "INSERT INTO sync_docs (uid, data, updated_at, client_saved_at, size) VALUES ($1, $2, $3, $4, $5)"
          " ON CONFLICT (uid) DO UPDATE SET data = excluded.data,"
          " updated_at = GREATEST(excluded.updated_at, sync_docs.updated_at + 1),"
          " client_saved_at = excluded.client_saved_at, size = excluded.size RETURNING updated_at",
          params);
    } else if (*base == 0) {
      // Base 0 says no document exists yet; a row already there is left alone and nothing is
      // returned.
      row = tx.one(
          "INSERT INTO sync_docs (uid, data, updated_at, client_saved_at, size) VALUES ($1, $2, $3, $4, $5)"
          " ON CONFLICT (uid) DO NOTHING RETURNING updated_at",
          params);
    } else {
      Params p = params;
      p.push_back(*base);
      row = tx.one(
          "UPDATE sync_docs SET data = $2, updated_at = GREATEST($3, updated_at + 1), client_saved_at = $4, size = $5"
          " WHERE uid = $1 AND updated_at = $6 RETURNING updated_at",
          p);
    }
    if (row) {
      result.updatedAt = row->integer(0);
      storeDisplayFields(tx, uid, profile);
      return;
    }
    auto current = tx.one("SELECT updated_at FROM sync_docs WHERE uid = $1", {uid});
    result = {DocWrite::Outcome::Conflict, current ? current->integer(0) : 0};
  });
  return result;
}

}  // namespace kestrin
