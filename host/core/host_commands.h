#pragma once
// The host commands pages call through the bridge ("command" messages): one table row per
// command with its argument checks and its handler; rejection texts are what the pages show.
#include <string_view>
#include <vector>

#include "json.h"
#include "result.h"

namespace kestrin {

class Platform;
class HotkeyRegistry;

class HostCommands {
 public:
  HostCommands(Platform& platform, HotkeyRegistry& hotkeys) : platform_(platform), hotkeys_(hotkeys) {}
  // The answer, or the rejection text.
  Result<Json> run(std::string_view name, const Json& args);

  static std::vector<std::string_view> names();

 private:
  Platform& platform_;
  HotkeyRegistry& hotkeys_;
};

}  // namespace kestrin
