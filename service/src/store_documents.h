// The sync document of each identity.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "store_identities.h"

namespace kestrin {

// authenticate and, in the same statement, the caller's sync document: its time, and its text
// unless the time equals `since`. An idle pull then costs one database round trip.
struct DocRead {
  Identity id;
  std::optional<int64_t> updatedAt;  // none: no document
  std::optional<std::string> data;
};
std::optional<DocRead> authenticateWithDoc(Db &db, const std::string &token, int64_t now, std::optional<int64_t> since);

struct DocWrite {
  enum class Outcome { Stored, Conflict, StorageFull } outcome;
  int64_t updatedAt;  // Stored: the new time; Conflict: the stored one (0 = none)
};
// Replaces the document, stamped max(now, previous + 1). With a base, only when the stored time
// equals it (0 = no document). Refused when the document and the identity's uploads together
// would exceed storageCap bytes.
DocWrite writeDocument(Db &db, const std::string &uid, std::string_view data, std::optional<int64_t> clientSavedAt,
                       std::optional<int64_t> base, int64_t storageCap, int64_t now);

}  // namespace kestrin
