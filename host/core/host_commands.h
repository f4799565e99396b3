#pragma once
// The host commands pages call through the bridge ("command" messages): one table row per
// command with its argument checks and its handler; rejection texts are what the pages show.
#include <functional>
#include <string_view>
#include <vector>

#include "json.h"
#include "result.h"

namespace kestrin {

class Platform;
class HotkeyRegistry;
class ExportGrants;

// Runs once per call: at once, or (the credential commands) when the store has answered.
using CommandAnswer = std::function<void(Result<Json>)>;

class HostCommands {
 public:
  HostCommands(Platform& platform, HotkeyRegistry& hotkeys, ExportGrants& grants)
      : platform_(platform), hotkeys_(hotkeys), grants_(grants) {}
  // Answers with the command's value or its rejection text.
  void run(std::string_view name, const Json& args, CommandAnswer answer);

  static std::vector<std::string_view> names();

 private:
  Platform& platform_;
  HotkeyRegistry& hotkeys_;
  ExportGrants& grants_;
};

}  // namespace kestrin
