#include "sync_body.h"

#include <simdjson.h>

#include <cmath>
#include <memory>

namespace kestrin {
namespace {

using simdjson::SUCCESS;
namespace od = simdjson::ondemand;

constexpr size_t kKeptParserBytes = 1024 * 1024;

struct Parsers {
  simdjson::dom::parser validator;
  od::parser reader;
};

// An integral number (or null) in the member; false when it holds anything else.
bool readInteger(od::value value, std::optional<int64_t> &out) {
  od::json_type type;
  if (value.type().get(type) != SUCCESS) return false;
  if (type == od::json_type::null) {
    out.reset();
    return true;
  }
  if (type != od::json_type::number) return false;
  od::number_type kind;
  if (value.get_number_type().get(kind) != SUCCESS) return false;
  if (kind == od::number_type::signed_integer) {
    int64_t n;
    if (value.get_int64().get(n) != SUCCESS) return false;
    out = n;
    return true;
  }
  double d;
  if (kind != od::number_type::floating_point_number || value.get_double().get(d) != SUCCESS) return false;
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
  out = int64_t(d);
  return true;
}

}  // namespace

SyncBody readSyncBody(const std::string &body) {
  // The parsers keep their buffers, several times the largest document they have read, between
  // requests: each worker keeps one pair for ordinary documents, and a larger document gets a
  // pair of its own that goes with it. simdjson reads up to SIMDJSON_PADDING bytes past the end:
  // a body with that much spare capacity (as the HTTP layer reads them) is read in place,
  // otherwise the parsers work on a padded copy.
  static_assert(simdjson::SIMDJSON_PADDING <= kBodySlack);
  thread_local Parsers kept;
  std::unique_ptr<Parsers> own;
  Parsers &parsers = body.size() <= kKeptParserBytes ? kept : *(own = std::make_unique<Parsers>());
  auto &validator = parsers.validator;
  auto &reader = parsers.reader;
  SyncBody out;
  bool padded = body.capacity() >= body.size() + simdjson::SIMDJSON_PADDING;
  if (validator.parse(body.data(), body.size(), !padded).error() != SUCCESS) {
    out.fault = SyncBody::Fault::BadJson;
    return out;
  }
  simdjson::padded_string copy;
  simdjson::padded_string_view view(body.data(), body.size(), body.capacity());
  if (!padded) {
    copy = simdjson::padded_string(body);
    view = simdjson::padded_string_view(copy);
  }
  od::document doc;
  od::object object;
  if (reader.iterate(view).get(doc) != SUCCESS || doc.get_object().get(object) != SUCCESS) {
    out.fault = SyncBody::Fault::NotObject;
    return out;
  }
  bool dataIsObject = false, badSavedAt = false, badBase = false;
  for (auto member : object) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) != SUCCESS || field.unescaped_key().get(key) != SUCCESS) {
      out.fault = SyncBody::Fault::BadJson;
      return out;
    }
    od::value value = field.value();
    if (key == "data") {
      od::object dataObject;
      std::string_view span;
      dataIsObject = value.get_object().get(dataObject) == SUCCESS && dataObject.raw_json().get(span) == SUCCESS;
      // raw_json() runs on to the next token: the object ends at its closing brace.
      if (dataIsObject) span = span.substr(0, span.rfind('}') + 1);
      // The span as a place in the body itself, not in the padded copy.
      out.data = dataIsObject ? std::string_view(body.data() + (span.data() - view.data()), span.size()) : std::string_view();
    } else if (key == "updatedAt" || key == "baseUpdatedAt") {
      bool base = key == "baseUpdatedAt";
      auto &target = base ? out.baseUpdatedAt : out.clientSavedAt;
      bool ok = readInteger(value, target) && !(base && target && *target < 0);
      (base ? badBase : badSavedAt) = !ok;
    }
  }
  if (!dataIsObject) out.fault = SyncBody::Fault::BadDoc;
  else if (badSavedAt || badBase) out.fault = SyncBody::Fault::BadField, out.badField = badSavedAt ? "updatedAt" : "baseUpdatedAt";
  return out;
}

}  // namespace kestrin
