#pragma once
// The application's GTK windows by label, each showing one web view, and everything the pages'
// shell operations do with them (the Shell of the core's shell table).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell.h"
#include "window_bounds.h"

namespace kestrin {

struct AppWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool minimized = false;
  // Shown once its page has loaded: a view drawn while its first page loads holds the whole
  // host up to 0.5 s per draw, waiting on the web process.
  bool show_when_loaded = false;
  int last_x = INT32_MIN, last_y = INT32_MIN;
};

class GtkWindows final : public Shell {
 public:
  // Makes the web view of a new window; `related` is the main window's view once it exists.
  using ViewMaker = std::function<WebKitWebView*(const std::string& label, bool transparent, WebKitWebView* related)>;
  // `accept_save_dialogs`: test runs answer every save dialog with the proposed name in the
  // download folder instead of asking.
  GtkWindows(ViewMaker make_view, bool accept_save_dialogs)
      : make_view_(std::move(make_view)), accept_save_dialogs_(accept_save_dialogs) {}
  ~GtkWindows() override;

  AppWindow* find(const std::string& label);
  // The view of `label` when it shows a page of the private origin.
  WebKitWebView* own_page_view(const std::string& label);
  // The label of the window showing `view`, or "" for none.
  std::string label_of(WebKitWebView* view);
  // Delivers a host event to one window's page.
  void send(const std::string& label, const std::string& event, const Json& payload);

  bool exists(const std::string& label) override { return find(label) != nullptr; }
  bool visible(const std::string& label) override;
  void show(const std::string& label) override;
  void hide(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void focus(const std::string& label) override;
  void broadcast(const std::string& event, const Json& payload) override;

  Result<> create_window(const std::string& label, const WindowOptions& options) override;
  void close(const std::string& label) override;
  void minimize(const std::string& label) override;
  bool is_maximized(const std::string& label) override;
  void toggle_maximize(const std::string& label) override;
  bool is_minimized(const std::string& label) override;
  void set_always_on_top(const std::string& label, bool on) override;
  void set_size(const std::string& label, int width, int height) override;
  Point outer_position(const std::string& label) override;
  void set_position(const std::string& label, Point physical) override;
  int scale_factor(const std::string& label) override;
  std::optional<Monitor> current_monitor(const std::string& label) override;
  std::vector<Monitor> all_monitors() override;
  void start_dragging(const std::string& label) override;
  void save_dialog(const std::string& caller, const SaveRequest& request, SaveAnswer answer) override;
  Result<> enable_autostart() override;
  Result<> disable_autostart() override;
  bool autostart_enabled() override;

 private:
  void watch(AppWindow& w);
  std::optional<Rect> work_area_of(AppWindow& w);
  AppWindow* window_of(GtkWidget* widget);

  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  ViewMaker make_view_;
  bool accept_save_dialogs_;
  std::map<std::string, std::unique_ptr<AppWindow>> windows_;
};

bool is_own_origin(const char* uri);

}  // namespace kestrin
