#pragma once
// The Linux desktop application: one web context shared by every window, the windows by label,
// host events to pages, and the start-up sequence.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_controller.h"
#include "host_commands.h"
#include "hotkey_registry.h"
#include "json.h"
#include "linux_platform.h"
#include "options.h"
#include "tray.h"

namespace kestrin {

struct AppWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool minimized = false;
  int last_x = INT32_MIN, last_y = INT32_MIN;
};

// Options of the create-window operation (logical pixels).
struct WindowOptions {
  std::string url;
  std::string title;
  int width = 800, height = 600;
  std::optional<int> x, y;
  bool decorations = true, transparent = false, always_on_top = false, skip_taskbar = false;
  bool resizable = true, maximizable = true, minimizable = true, shadow = true, focus = true;
  std::optional<int> min_width, min_height;
};

class DesktopApp {
 public:
  explicit DesktopApp(Options options);
  ~DesktopApp();

  // Runs the start-up sequence; an error text when the application cannot be built.
  std::optional<std::string> start();
  int run();
  void quit(int code);

  AppWindow* window(const std::string& label);
  // Creates a window showing a page of the private origin. Fails when the label is in use.
  std::optional<std::string> create_window(const std::string& label, const WindowOptions& opts);
  // Closing "main" hides it; other windows are destroyed.
  void close_window(const std::string& label);
  // Sends a host event to every window's page (the sender's included).
  void broadcast(const std::string& name, const Json& payload);

  HostCommands& commands() { return commands_; }
  AppController& controller() { return controller_; }
  const Options& options() const { return options_; }

 private:
  WebKitWebView* make_view(const std::string& label, bool transparent);
  void watch_window(AppWindow& w);
  void load_automation_script();

  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static gboolean on_web_notification(WebKitWebView*, WebKitNotification* notification, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);

  AppWindow* window_of(GtkWidget* widget);

  Options options_;
  LinuxPlatform platform_;
  HotkeyRegistry hotkeys_;
  AppController controller_;
  HostCommands commands_;
  Tray tray_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<AppWindow>> windows_;
  std::string automation_script_;
  int exit_code_ = 0;
};

bool is_own_origin(const char* uri);

}  // namespace kestrin
