// Build-time tool: writes the application image at each size for the hicolor icon theme.
//   icon_sizes SRC.png OUT_DIR APP_ID SIZE...   ->   OUT_DIR/<size>x<size>/apps/APP_ID.png
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Exits with 2 for wrong usage and 1 for a failed load, scale or save. The first failure ends the
// run, and files already written stay.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: icon_sizes SRC.png OUT_DIR APP_ID SIZE...\n");
    return 2;
  }
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) source = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!source) {
    std::fprintf(stderr, "icon_sizes: %s\n", error->message);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    // The argument's text names the directory, so 48 gives OUT_DIR/48x48/apps.
    std::string dir = std::string(argv[2]) + "/" + argv[i] + "x" + argv[i] + "/apps";
    g_mkdir_with_parents(dir.c_str(), 0755);
    // Every size is scaled from the source, so no loss carries over from one size to the next.
    g_autoptr(GdkPixbuf) scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
    std::string file = dir + "/" + argv[3] + ".png";
    if (!scaled || !gdk_pixbuf_save(scaled, file.c_str(), "png", &error, nullptr)) {
      // Scaling sets no error, hence the fallback text.
      std::fprintf(stderr, "icon_sizes: %s: %s\n", file.c_str(), error ? error->message : "scaling failed");
      return 1;
    }
  }
  return 0;
}
