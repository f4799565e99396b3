#pragma once
// Start at login through an XDG autostart entry that runs this executable without extra arguments.
#include <optional>
#include <string>

namespace kestrin::autostart {

std::optional<std::string> enable();   // error text on failure
std::optional<std::string> disable();
bool is_enabled();

// The Exec value for a program path, quoted by the desktop-entry rules.
std::string exec_line_for(const std::string& program);

}  // namespace kestrin::autostart
