/*
 * Decodes the PNG bytes linked into the executable and hands GTK scaled copies as the default
 * window icons.
 */
#include "app_icon.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <initializer_list>

namespace kestrin {
namespace embedded {
extern const unsigned char kLogoPng[];
extern const std::size_t kLogoPng_size;
}  // namespace embedded

GdkPixbuf* load_app_icon(GError** error) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", error);
  if (!loader) return nullptr;
  // Closing the loader ends the decoding and reports a truncated image, so the pixbuf is fetched
  // only afterwards.
  if (!gdk_pixbuf_loader_write(loader, embedded::kLogoPng, embedded::kLogoPng_size, error) ||
      !gdk_pixbuf_loader_close(loader, error))
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // The loader owns its pixbuf and is released on return, so the caller needs a reference of its
  // own.
  return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

void set_default_window_icon() {
  g_autoptr(GdkPixbuf) image = load_app_icon(nullptr);
  // If decoding fails, the default icon list stays as it was.
  if (!image) return;
  GList* sizes = nullptr;
  for (int size : {16, 24, 32, 48, 64, 128})
    sizes = g_list_append(sizes, gdk_pixbuf_scale_simple(image, size, size, GDK_INTERP_BILINEAR));
  gtk_window_set_default_icon_list(sizes);  // keeps its own references
  g_list_free_full(sizes, g_object_unref);
}

}  // namespace kestrin
