#include "json_scan.h"

#include <simdjson.h>

#include <cstring>

#include <nlohmann/json.hpp>

namespace kestrin {
namespace {

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

size_t skipString(std::string_view s, size_t i) {  // i at the opening quote; returns past the closing one
  const char *begin = s.data(), *end = s.data() + s.size(), *p = begin + i + 1;
  // memchr finds the next quote fast; one preceded by an odd run of backslashes is escaped.
  while (const char *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)))) {
    const char *b = q;
    while (b > p && b[-1] == '\\') --b;
    if ((q - b) % 2 == 0) return size_t(q - begin) + 1;
    p = q + 1;
  }
  return s.size();
}

size_t skipValue(std::string_view s, size_t i) {
  if (s[i] == '"') return skipString(s, i);
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') { i = skipString(s, i); continue; }
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && --depth == 0) return i + 1;
      ++i;
    }
    return i;
  }
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\n' && s[i] != '\r' && s[i] != '\t') ++i;
  return i;
}

}  // namespace

bool isValidJson(const std::string &text) {
  // One parser per request thread keeps its buffers between requests. simdjson reads up to
  // SIMDJSON_PADDING bytes past the end: a request body usually has that much spare capacity,
  // which saves copying a megabyte; otherwise the parser copies.
  thread_local simdjson::dom::parser parser;
  bool padded = text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING;
  return parser.parse(text.data(), text.size(), !padded).error() == simdjson::SUCCESS;
}

std::optional<std::map<std::string, std::string_view>> topLevelMembers(std::string_view s) {
  size_t i = skipSpace(s, 0);
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  std::map<std::string, std::string_view> members;
  i = skipSpace(s, i + 1);
  while (i < s.size() && s[i] != '}') {
    size_t keyEnd = skipString(s, i);
    std::string_view rawKey = s.substr(i, keyEnd - i);
    // Names with escapes are decoded; plain ones are taken as they are.
    std::string key = rawKey.find('\\') == std::string_view::npos ? std::string(rawKey.substr(1, rawKey.size() - 2))
                                                                  : nlohmann::json::parse(rawKey).get<std::string>();
    i = skipSpace(s, skipSpace(s, keyEnd) + 1);  // past ':'
    size_t end = skipValue(s, i);
    members[key] = s.substr(i, end - i);
    i = skipSpace(s, end);
    if (i < s.size() && s[i] == ',') i = skipSpace(s, i + 1);
  }
  return members;
}

}  // namespace kestrin
