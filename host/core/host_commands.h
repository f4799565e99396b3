#pragma once
// The host commands pages call through the bridge, with their argument checks and rejection texts.
#include <string>
#include <string_view>

#include "json.h"

namespace kestrin {

class Platform;
class HotkeyRegistry;

struct CommandResult {
  bool ok = true;
  Json value;          // the answer when ok
  std::string error;   // the rejection text otherwise

  static CommandResult answer(Json v) { return {true, std::move(v), {}}; }
  static CommandResult reject(std::string e) { return {false, nullptr, std::move(e)}; }
};

class HostCommands {
 public:
  HostCommands(Platform& platform, HotkeyRegistry& hotkeys) : platform_(platform), hotkeys_(hotkeys) {}
  CommandResult run(std::string_view name, const Json& args);

 private:
  CommandResult secure_get(const std::string& key);
  CommandResult secure_set(const std::string& key, const std::string& value);
  CommandResult secure_delete(const std::string& key);
  CommandResult open_external(const std::string& url);
  CommandResult write_export_binary(const std::string& path, const std::string& base64);

  Platform& platform_;
  HotkeyRegistry& hotkeys_;
};

}  // namespace kestrin
