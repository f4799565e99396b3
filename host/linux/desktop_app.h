#pragma once
// The Linux desktop application: wires the core (host commands, hotkeys, tray and hotkey actions)
// to the GTK backend, makes the web views with one web context shared by every window, and runs
// the start-up sequence.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_controller.h"
#include "export_grants.h"
#include "gtk_windows.h"
#include "host_commands.h"
#include "hotkey_registry.h"
#include "linux_platform.h"
#include "options.h"
#include "render_policy.h"
#include "single_instance.h"
#include "tray.h"

namespace kestrin {

class DesktopApp {
 public:
  explicit DesktopApp(Options options);
  ~DesktopApp();

  // Runs the start-up sequence; fails when the application cannot be built.
  Result<> start();
  int run();
  void quit(int code) { platform_.quit(code); }
  // A later start's request: its activation token lets the main window take the focus where the
  // desktop asks for one, then the action runs as its hotkey would.
  void on_request(const InstanceRequest& request);

 private:
  WebKitWebView* make_view(const std::string& label, bool transparent, WebKitWebView* related);
  void load_automation_script();
  Result<> decide_rendering();

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_web_notification(WebKitWebView*, WebKitNotification* notification, gpointer self);

  Options options_;
  LinuxPlatform platform_;
  GtkWindows windows_;
  HotkeyRegistry hotkeys_;
  AppController controller_;
  ExportGrants export_grants_;
  HostCommands commands_;
  Tray tray_;
  WebKitWebContext* context_ = nullptr;
  Compositing compositing_ = Compositing::Off;
  std::string automation_script_;
  std::string bridge_token_;
  std::string pending_action_;  // a first start's action for the main page, run once it has loaded
};

}  // namespace kestrin
