#pragma once
// The options record of the create-window operation, read from what a page passed.
#include <optional>
#include <span>
#include <string>

#include "arg_check.h"
#include "json.h"

namespace kestrin {

// Logical pixels.
struct WindowOptions {
  std::string url;
  std::string title;
  int width = 800, height = 600;
  std::optional<int> x, y;
  bool decorations = true, transparent = false, always_on_top = false, skip_taskbar = false;
  bool resizable = true, maximizable = true, minimizable = true, shadow = true, focus = true;
  std::optional<int> min_width, min_height;
};

// A pixel count a page passed, rounded and kept within int range (the backend fits it to the screen).
int to_pixels(double value);

// The members a page may pass, all optional.
std::span<const ArgSpec> window_option_specs();

// Reads a checked options record; members that are absent keep their defaults.
WindowOptions window_options_from(const Json& options);

}  // namespace kestrin
