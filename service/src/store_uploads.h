// Pictures kept in the database so that every service copy serves them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "db.h"

namespace kestrin {

struct NewUpload {
  std::string path, ownerUid, kind, contentType;
  std::string_view bytes;
};
enum class UploadOutcome { Stored, DailyLimit, StorageFull };
// Stores the picture unless the owner's daily count or byte cap (document included) is used up;
// then deletes `replaced` when it is the owner's own picture of the same kind.
UploadOutcome addUpload(Db &db, const NewUpload &upload, const std::string &replaced, int64_t dayWindow,
                        int64_t perDay, int64_t storageCap, int64_t now);

struct StoredUpload {
  std::string contentType, bytes;
};
std::optional<StoredUpload> findUpload(Db &db, const std::string &path);

}  // namespace kestrin
