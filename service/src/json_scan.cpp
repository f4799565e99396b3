#include "json_scan.h"

#include <simdjson.h>

#include <nlohmann/json.hpp>

namespace kestrin {
namespace {

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

size_t skipString(std::string_view s, size_t i) {  // i at the opening quote; returns past the closing one
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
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

bool isValidJson(std::string_view text) {
  // One parser per request thread keeps its buffers between requests.
  thread_local simdjson::dom::parser parser;
  return parser.parse(text.data(), text.size(), true).error() == simdjson::SUCCESS;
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
