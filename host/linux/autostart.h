#pragma once
// Start at login through an XDG autostart entry that runs this executable without extra arguments.
#include <string>

#include "result.h"

namespace kestrin::autostart {

Result<> enable();
Result<> disable();
bool is_enabled();

// The Exec value for a program path, quoted by the desktop-entry rules.
std::string exec_line_for(const std::string& program);

// The application's desktop entry (the one installed with it) starting `program`.
std::string desktop_entry_for(const std::string& program);

}  // namespace kestrin::autostart
