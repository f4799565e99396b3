// Reading the body of a sync document write without building a tree: the document is stored
// exactly as it arrived (key order, spacing, unknown keys), so only its span is taken.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

// Spare capacity past the end of a body that lets readSyncBody parse it in place; the HTTP layer
// reserves it when it reads a body.
constexpr size_t kBodySlack = 64;

struct SyncBody {
  enum class Fault { None, BadJson, NotObject, BadDoc, BadField };
  Fault fault = Fault::None;
  std::string badField;          // with BadField
  std::string_view data;         // the text of the `data` object, inside the body
  std::optional<int64_t> clientSavedAt, baseUpdatedAt;
};

// Validates the whole body (UTF-8 included) and finds its top-level members; a repeated name
// counts by its last occurrence. `data` must be an object, `updatedAt` and `baseUpdatedAt`
// integers or null. The body must outlive the returned span.
SyncBody readSyncBody(const std::string &body);

}  // namespace kestrin
