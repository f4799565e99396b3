// Top-level members of a JSON object as spans of the original text, for bodies too large to
// build a tree of: the sync document is stored exactly as it arrived.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

// Whether text is valid JSON (UTF-8 included), checked without building a tree.
bool isValidJson(const std::string &text);

// For text already known to be valid JSON: the members of the top-level object (the last one
// wins for a repeated name), or nullopt when the top level is not an object.
std::optional<std::map<std::string, std::string_view>> topLevelMembers(std::string_view validJson);

}  // namespace kestrin
