// The display fields a person chose in their own synced document (`mine`), which friends and
// collaborators see next to their name.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

struct DocProfile {
  std::optional<std::string> nickname, avatar;  // none when absent or not text
};

// Reads `mine.nickname` and `mine.avatar` of a document already known to be valid JSON.
DocProfile readDocProfile(std::string_view data);

}  // namespace kestrin
