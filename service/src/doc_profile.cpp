/*
 * Pulls two display fields out of a JSON document with simdjson's on-demand parser, without
 * building a tree of the whole. A document that does not parse, or has no mine object, gives an
 * empty profile instead of an error.
 */
#include "doc_profile.h"

#include <simdjson.h>

#include "store_feedback.h"

namespace kestrin {
namespace {

namespace od = simdjson::ondemand;
using simdjson::SUCCESS;

// Longer values are cut: they are shown in other people's lists.
constexpr size_t kMaxNickname = 64;
constexpr size_t kMaxAvatar = 2048;

std::optional<std::string> textField(od::object &mine, std::string_view name) {
  std::string_view text;
  if (mine.find_field_unordered(name).get_string().get(text) != SUCCESS) return std::nullopt;
  // Copied because the view points into buffers that do not outlive the read.
  return std::string(text);
}

}  // namespace

DocProfile readDocProfile(std::string_view data) {
  thread_local od::parser parser;
  DocProfile out;
  // simdjson reads a little past the end of its input, so it needs this padded copy.
  simdjson::padded_string copy(data);
  od::document doc;
  od::object root, mine;
  if (parser.iterate(copy).get(doc) != SUCCESS || doc.get_object().get(root) != SUCCESS) return out;
  if (root.find_field_unordered("mine").get_object().get(mine) != SUCCESS) return out;
  out.nickname = textField(mine, "nickname");
  out.avatar = textField(mine, "avatar");
  if (out.nickname) *out.nickname = firstCharacters(*out.nickname, kMaxNickname);
  // An avatar of 2049 bytes is dropped whole, whereas a long nickname is shortened by characters.
  if (out.avatar && out.avatar->size() > kMaxAvatar) out.avatar.reset();
  return out;
}

}  // namespace kestrin
