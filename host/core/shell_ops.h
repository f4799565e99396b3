#pragma once
// The shell operations the pages may call (windows, events, save dialog, start at login,
// version) and the checks their arguments pass before the backend carries them out.
#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace kestrin {

// Checks the operation name and its arguments. Returns the rejection text, or nothing.
std::optional<std::string> check_shell_call(std::string_view op, const Json& args);

bool is_known_window_label(std::string_view label);

// Maps a page path from a create-window request ("ball.html") to a URL of the private origin.
// Anything that would leave the origin (a scheme, "//host", "..") gives nothing.
std::optional<std::string> page_url_for(std::string_view page);

}  // namespace kestrin
