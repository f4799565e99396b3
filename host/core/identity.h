#pragma once
// The application's identity and the main window's description, fixed at build time.
#include "version.h"  // generated from the project version in CMakeLists.txt

namespace kestrin {

inline constexpr const char* kProductName = "Kestrin待办";
inline constexpr const char* kVersion = KESTRIN_VERSION;
inline constexpr const char* kBundleId = "com.kestrintodo.app";

// Every page is served from this one private origin, so all windows share Web Storage.
inline constexpr const char* kScheme = "kestrin";
inline constexpr const char* kOrigin = "kestrin://app";

struct WindowDescription {
  const char* label;
  const char* page;
  const char* title;
  int width, height;
  int min_width, min_height;
};

inline constexpr WindowDescription kMainWindow{"main", "index.html", kProductName, 1200, 800, 960, 640};

}  // namespace kestrin
