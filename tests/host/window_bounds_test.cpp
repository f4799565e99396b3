/*
 * Pins down how a wanted window rectangle is shrunk and shifted into a work area, and which of
 * several areas a point maps to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "window_bounds.h"

using namespace kestrin;

TEST(WindowBounds, FitsSizeAndPositionIntoTheWorkArea) {
  const Rect area{0, 0, 1600, 960};
  // Size is limited before position: 1500 + 300 passes 1600, so x becomes 1600 - 300 = 1300.
  const std::tuple<Rect, Rect, const char*> cases[] = {
      {{100, 120, 300, 400}, {100, 120, 300, 400}, "already inside"},
      {{0, 0, 30000, 30000}, {0, 0, 1600, 960}, "oversized"},
      {{1500, 900, 300, 400}, {1300, 560, 300, 400}, "hanging over the bottom right"},
      {{-100000, -5, 64, 64}, {0, 0, 64, 64}, "far off to the left"},
      {{10, 10, 0, -5}, {10, 10, 1, 1}, "degenerate size"},
  };
  for (const auto& [wanted, fitted, what] : cases) EXPECT_EQ(fit_into(wanted, area), fitted) << what;
  // A non-zero origin must count: the right edge is 1600 + 1280 = 2880, so x = 2000 stays.
  EXPECT_EQ(fit_into({2000, 50, 100, 100}, {1600, 40, 1280, 1024}), (Rect{2000, 50, 100, 100}));
}

TEST(WindowBounds, PicksTheAreaHoldingThePointElseTheNearest) {
  const std::vector<Rect> areas{{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
  EXPECT_EQ(area_for_point(areas, 10, 10), areas[0]);
  EXPECT_EQ(area_for_point(areas, 1700, 1010), areas[1]);
  EXPECT_EQ(area_for_point(areas, 5000, 500), areas[1]);
  EXPECT_EQ(area_for_point(areas, -5000, 2000), areas[0]);
  // Both areas are 3 above; only the 1 pixel sideways gap to the second decides.
  EXPECT_EQ(area_for_point(areas, 1599, -3), areas[0]);
}
