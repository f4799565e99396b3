#pragma once
// The shell operations pages call through the bridge ("shell" messages): windows, events between
// windows, the save dialog, start at login and the version. One table row per operation holds its
// name, its argument checks and its handler; the handlers carry the call out through a Shell.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "result.h"

namespace kestrin {

class Shell;
class ExportGrants;

// Runs once per call, at once or (the save dialog) later.
using ShellAnswer = std::function<void(Result<Json>)>;

// Checks the call of window `caller`'s page and carries it out; every check runs first. Paths the
// save dialog answers are granted to the export commands through `grants`.
void run_shell_call(Shell& shell, ExportGrants& grants, const std::string& caller, std::string_view name,
                    const Json& args, ShellAnswer answer);

std::vector<std::string_view> shell_operation_names();

bool is_known_window_label(std::string_view label);

// Maps a page path from a create-window request ("ball.html") to a URL of the private origin.
// Anything that would leave the origin (a scheme, "//host", "..") gives nothing.
std::optional<std::string> page_url_for(std::string_view page);

}  // namespace kestrin
