/*
 * Turns the JSON options of a create-window call into a WindowOptions. Each member is copied only
 * if it is present, not null and of the expected type; otherwise the struct's default stands. The
 * spec table and the reader name the same members, so a new option has to be added to both.
 */
#include "window_options.h"

#include <algorithm>
#include <cmath>

namespace kestrin {
namespace {

// The minimum sizes are not listed or read here, so they stay unset for options that come from a
// page.
constexpr ArgSpec kWindowOptions[] = {
    {"url", ArgType::Text, true},            {"title", ArgType::Text, true},
    {"width", ArgType::Number, true},        {"height", ArgType::Number, true},
    {"x", ArgType::Number, true},            {"y", ArgType::Number, true},
    {"decorations", ArgType::Boolean, true}, {"transparent", ArgType::Boolean, true},
    {"alwaysOnTop", ArgType::Boolean, true}, {"skipTaskbar", ArgType::Boolean, true},
    {"resizable", ArgType::Boolean, true},   {"maximizable", ArgType::Boolean, true},
    {"minimizable", ArgType::Boolean, true}, {"shadow", ArgType::Boolean, true},
    {"focus", ArgType::Boolean, true},
};

}  // namespace

int to_pixels(double value) {
  constexpr double kLimit = 1e9;
  // NaN would pass through the clamp unchanged and has no integer to round to.
  if (std::isnan(value)) return 0;
  // Clamping first brings infinities and values like 1e300 into int range; halves round away from
  // zero, so 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

std::span<const ArgSpec> window_option_specs() { return kWindowOptions; }

WindowOptions window_options_from(const Json& o) {
  WindowOptions w;
  // The order matters: o[k] on a const object is undefined for a missing key, so contains must
  // come first.
  auto has = [&](const char* k) { return o.is_object() && o.contains(k) && !o[k].is_null(); };
  auto text = [&](const char* k, std::string& dest) { if (has(k) && o[k].is_string()) dest = o[k]; };
  auto flag = [&](const char* k, bool& dest) { if (has(k) && o[k].is_boolean()) dest = o[k]; };
  auto number = [&](const char* k) -> std::optional<int> {
    if (!has(k) || !o[k].is_number()) return std::nullopt;
    return to_pixels(o[k].get<double>());
  };
  text("url", w.url);
  text("title", w.title);
  if (auto v = number("width")) w.width = *v;
  if (auto v = number("height")) w.height = *v;
  // An absent position stays empty, which keeps it distinct from a requested 0.
  w.x = number("x");
  w.y = number("y");
  flag("decorations", w.decorations);
  flag("transparent", w.transparent);
  flag("alwaysOnTop", w.always_on_top);
  flag("skipTaskbar", w.skip_taskbar);
  flag("resizable", w.resizable);
  flag("maximizable", w.maximizable);
  flag("minimizable", w.minimizable);
  flag("shadow", w.shadow);
  flag("focus", w.focus);
  return w;
}

}  // namespace kestrin
