#pragma once
// Keeps window geometry a page asks for on a monitor's work area: an oversized window costs the
// shared web process gigabytes, and one placed far off-screen cannot be reached.
#include <span>

namespace kestrin {

// A rectangle in one unit throughout (the backend's logical pixels).
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The area containing the point, else the nearest one; `areas` must not be empty.
const Rect& area_for_point(std::span<const Rect> areas, int x, int y);

// `wanted` shrunk to fit `area` (at least 1 × 1) and moved so that it lies wholly inside it.
Rect fit_into(const Rect& wanted, const Rect& area);

}  // namespace kestrin
