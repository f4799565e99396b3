#pragma once
// Which windowing system GTK runs on. Every X11 call checks this first: under Wayland there is
// no X display, and the host runs natively there.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace kestrin {

inline bool on_x11() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_X11_DISPLAY(d);
#else
  return false;
#endif
}

inline const char* display_backend_name() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return "none";
  return on_x11() ? "x11" : G_OBJECT_TYPE_NAME(d);
}

}  // namespace kestrin
