#pragma once
// The application image, embedded in the executable: the tray icon and every window use it.
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace kestrin {

// A new reference to the image, or nothing with `error` set.
GdkPixbuf* load_app_icon(GError** error);

// Gives every window the image at the sizes window managers and task bars ask for.
void set_default_window_icon();

}  // namespace kestrin
