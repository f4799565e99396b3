/*
 * Stores pictures as rows and enforces the owner's limits while doing so. Counting, the size
 * check, the insert and the removal of the replaced picture share one write transaction, so they
 * see the same state.
 */
#include "store_uploads.h"

#include "store_quotas.h"

namespace kestrin {

UploadOutcome addUpload(Db &db, const NewUpload &upload, const std::string &replaced, int64_t dayWindow,
                        int64_t perDay, int64_t storageCap, int64_t now) {
  UploadOutcome outcome = UploadOutcome::Stored;
  db.write([&](Tx &tx) {
    outcome = UploadOutcome::Stored;
    // The bump comes first, so an upload refused later for lack of storage has been counted too.
    // With perDay 3, the counts 1 to 3 pass and 4 is refused.
    if (bumpCounter(tx, "uploads:" + upload.ownerUid, dayWindow) > perDay) {
      outcome = UploadOutcome::DailyLimit;
      return;
    }
    int64_t freed = 0;
    if (!replaced.empty()) {
      auto row = tx.one("SELECT size FROM uploads WHERE path = $1 AND owner_uid = $2 AND kind = $3",
                        {replaced, upload.ownerUid, upload.kind});
      freed = row ? row->integer(0) : 0;
    }
    int64_t size = int64_t(upload.bytes.size());
    // The replaced picture's bytes are credited: document 20, uploads 70, freed 30 and a new size
    // of 40 make 100, which still fits a cap of 100.
    if (documentBytes(tx, upload.ownerUid) + uploadBytes(tx, upload.ownerUid) - freed + size > storageCap) {
      outcome = UploadOutcome::StorageFull;
      return;
    }
    tx.query("INSERT INTO uploads (path, owner_uid, kind, content_type, bytes, size, created_at)"
             " VALUES ($1, $2, $3, $4, $5, $6, $7)",
             {upload.path, upload.ownerUid, upload.kind, upload.contentType, BlobView{upload.bytes}, size, now});
    // Only the caller's own picture of the same kind is ever deleted.
    if (!replaced.empty())
      tx.query("DELETE FROM uploads WHERE path = $1 AND owner_uid = $2 AND kind = $3", {replaced, upload.ownerUid, upload.kind});
  });
  return outcome;
}

std::optional<StoredUpload> findUpload(Db &db, const std::string &path) {
  auto row = db.readOne("SELECT content_type, bytes FROM uploads WHERE path = $1", {path});
  if (!row) return std::nullopt;
  return StoredUpload{row->text(0), row->take(1)};
}

}  // namespace kestrin
