/*
 * Finds the area nearest a point by squared distance, and shrinks and shifts a rectangle until an
 * area holds it.
 */
#include "window_bounds.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrin {
namespace {

// How far `v` lies outside [start, start + length).
std::int64_t outside(std::int64_t v, std::int64_t start, std::int64_t length) {
  if (v < start) return start - v;
  // The last pixel inside is start + length - 1: with start 0 and length 100, 99 gives 0 and 100
  // gives 1.
  return std::max<std::int64_t>(0, v - (start + length - 1));
}

std::int64_t distance_squared(const Rect& r, int x, int y) {
  std::int64_t dx = outside(x, r.x, r.width), dy = outside(y, r.y, r.height);
  return dx * dx + dy * dy;
}

}  // namespace

const Rect& area_for_point(std::span<const Rect> areas, int x, int y) {
  const Rect* best = &areas.front();
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (const Rect& r : areas) {
    std::int64_t d = distance_squared(r, x, y);
    // On a tie the earlier area stays, since only a smaller distance replaces it.
    if (d < best_distance) best = &r, best_distance = d;
  }
  return *best;
}

Rect fit_into(const Rect& wanted, const Rect& area) {
  Rect r;
  r.width = std::clamp(wanted.width, 1, std::max(area.width, 1));
  r.height = std::clamp(wanted.height, 1, std::max(area.height, 1));
  // Needs the width clamped above, which keeps the upper bound from falling below area.x. In an
  // area from 0 with width 1920, a window 800 wide asked for at 1900 lands at 1120.
  r.x = std::clamp(wanted.x, area.x, area.x + std::max(area.width, 1) - r.width);
  r.y = std::clamp(wanted.y, area.y, area.y + std::max(area.height, 1) - r.height);
  return r;
}

}  // namespace kestrin
