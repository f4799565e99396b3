// A bare GTK window with one WebKitWebView loading a tiny page. With --console-stdout the page
// prints "first-paint <ms since navigation start>" once it has painted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

const char* kPage =
    "<!doctype html><html><body><p>bare</p><script>requestAnimationFrame(function(){"
    "requestAnimationFrame(function(){console.log('KS_BENCH_FIRST_PAINT ' + performance.now());});});"
    "</script></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  WebKitSettings* settings = webkit_settings_new();
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--console-stdout") == 0)
      webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
