#pragma once
// The channel between a window's page and the host: messages from the bridge script arrive here
// as {kind, name, args}, go to the table of their kind, and are answered with a JSON value or
// rejected with a text.
#include <string>

#include <webkit2/webkit2.h>

namespace kestrin {

class GtkWindows;
class HostCommands;
class ExportGrants;

inline constexpr const char* kChannelName = "kestrin";

struct BridgeTargets {
  GtkWindows& windows;     // the Shell of "shell" messages, and the senders' windows
  HostCommands& commands;  // "command" messages
  ExportGrants& grants;    // the files the save dialog chose, for the export commands
  std::string token;       // what the bridge script puts before every message
};

// Registers the channel on one window's content manager; messages are taken as coming from `label`.
void attach_bridge(WebKitUserContentManager* manager, BridgeTargets targets, const std::string& label);

}  // namespace kestrin
