#pragma once
#include <string>

#include "bridge_channel.h"
#include "json.h"

namespace kestrin {

class DesktopApp;

// Carries out one shell operation (window handling, events, save dialog, start at login, version)
// for the page of window `caller`. Arguments are checked before anything runs.
void run_shell_operation(DesktopApp& app, const std::string& caller, const std::string& op, const Json& args,
                         Reply reply);

}  // namespace kestrin
