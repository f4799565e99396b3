/*
 * Validates a shell call from a page without carrying it out. The operation name selects a row,
 * the arguments are checked against that row's list, and then come rules that types cannot
 * express: known window labels, reserved event names and page addresses inside the application.
 * The first broken rule supplies the rejection text, and an empty optional means the call may go
 * on.
 */
#include "shell_ops.h"

#include <array>
#include <span>

#include "arg_check.h"
#include "identity.h"

namespace kestrin {
namespace {

struct OpSpec {
  const char* name;
  std::span<const ArgSpec> args;
};

constexpr ArgSpec kLabel[] = {{"label", ArgType::Text}};
constexpr ArgSpec kEmit[] = {{"event", ArgType::Text}, {"payload", ArgType::Any, true}};
constexpr ArgSpec kCreate[] = {{"label", ArgType::Text}, {"options", ArgType::Object}};
constexpr ArgSpec kOnTop[] = {{"label", ArgType::Text}, {"value", ArgType::Boolean}};
constexpr ArgSpec kSize[] = {{"label", ArgType::Text}, {"width", ArgType::Number}, {"height", ArgType::Number}};
constexpr ArgSpec kPosition[] = {{"label", ArgType::Text}, {"x", ArgType::Number}, {"y", ArgType::Number}};
constexpr ArgSpec kSave[] = {{"defaultPath", ArgType::Text, true}, {"filters", ArgType::Array, true}};

// The array size must match the number of rows. Too many rows do not compile, but too few would
// leave elements with a null name, which the comparison in check_shell_call cannot handle.
constexpr std::array<OpSpec, 26> kOps{{
    {"event.emit", kEmit},
    {"window.exists", kLabel},
    {"window.create", kCreate},
    {"window.show", kLabel},
    {"window.hide", kLabel},
    {"window.minimize", kLabel},
    {"window.unminimize", kLabel},
    {"window.focus", kLabel},
    {"window.close", kLabel},
    {"window.isMaximized", kLabel},
    {"window.toggleMaximize", kLabel},
    {"window.isVisible", kLabel},
    {"window.isMinimized", kLabel},
    {"window.setAlwaysOnTop", kOnTop},
    {"window.setSize", kSize},
    {"window.outerPosition", kLabel},
    {"window.setPosition", kPosition},
    {"window.scaleFactor", kLabel},
    {"window.currentMonitor", kLabel},
    {"window.startDragging", kLabel},
    {"monitors.all", {}},
    {"dialog.save", kSave},
    {"autostart.enable", {}},
    {"autostart.disable", {}},
    {"autostart.isEnabled", {}},
    {"app.version", {}},
}};

constexpr ArgSpec kWindowOptions[] = {
    {"url", ArgType::Text, true},        {"title", ArgType::Text, true},
    {"width", ArgType::Number, true},    {"height", ArgType::Number, true},
    {"x", ArgType::Number, true},        {"y", ArgType::Number, true},
    {"decorations", ArgType::Boolean, true}, {"transparent", ArgType::Boolean, true},
    {"alwaysOnTop", ArgType::Boolean, true}, {"skipTaskbar", ArgType::Boolean, true},
    {"resizable", ArgType::Boolean, true},   {"maximizable", ArgType::Boolean, true},
    {"minimizable", ArgType::Boolean, true}, {"shadow", ArgType::Boolean, true},
    {"focus", ArgType::Boolean, true},
};

}  // namespace

bool is_known_window_label(std::string_view label) {
  return label == "main" || label == "ball" || label == "panel";
}

std::optional<std::string> check_shell_call(std::string_view op, const Json& args) {
  const OpSpec* spec = nullptr;
  for (const auto& o : kOps)
    if (op == o.name) spec = &o;
  if (!spec) return "未知操作：" + std::string(op);
  // Must stay ahead of the checks below, which read "label", "event" and "options" with the types
  // declared in the row.
  if (auto bad = check_args(args, spec->args)) return bad;
  if (args.is_object() && args.contains("label") && !is_known_window_label(args["label"].get<std::string>()))
    return "参数错误：未知的窗口标签 " + args["label"].get<std::string>();
  // Window events the host sends itself use the reserved "kestrin:" prefix.
  if (op == "event.emit" && args["event"].get<std::string>().starts_with("kestrin:"))
    return "参数错误：保留的事件名 " + args["event"].get<std::string>();
  if (op == "window.create") {
    // The outer check covers "options" only as an object, so its members are checked here against
    // their own list.
    if (auto bad = check_args(args["options"], kWindowOptions)) return bad;
    const Json& opts = args["options"];
    // A missing url is accepted; one that is present as text must map to an application page.
    if (opts.contains("url") && opts["url"].is_string() && !page_url_for(opts["url"].get<std::string>()))
      return "参数错误：页面地址必须是应用内的页面";
  }
  return std::nullopt;
}

std::optional<std::string> page_url_for(std::string_view page) {
  while (page.starts_with("/") && !page.starts_with("//")) page.remove_prefix(1);
  // One leading slash is harmless and already removed, but "//host" keeps both and is refused
  // here. A colon would allow a scheme, and ".." is refused anywhere in the text, even inside a
  // name such as "a..b". A lone "/" has become empty and fails too.
  if (page.empty() || page.starts_with("/") || page.find(':') != page.npos || page.find('\\') != page.npos ||
      page.find("..") != page.npos)
    return std::nullopt;
  return std::string(kOrigin) + "/" + std::string(page);
}

}  // namespace kestrin
