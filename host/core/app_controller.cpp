#include "app_controller.h"

#include <string>

#include "cli_actions.h"
#include "platform.h"
#include "windows.h"

namespace kestrin {

void AppController::toggle_main_window() {
  if (windows_.visible("main")) {
    windows_.hide("main");
    return;
  }
  // A window hidden while minimised (float mode) would otherwise come back minimised.
  windows_.show("main");
  windows_.unminimize("main");
  windows_.focus("main");
}

void AppController::show_main_window() {
  windows_.show("main");
  windows_.unminimize("main");
  windows_.focus("main");
}

void AppController::on_hotkey(std::string_view action) {
  if (action == "open-window") return toggle_main_window();
  if (action == "toggle-panel") {
    if (windows_.exists("ball")) return windows_.broadcast("ks:ball-panel-toggle", nullptr);
    return show_main_window();
  }
  windows_.broadcast("ks:hotkey", std::string(action));
}

void AppController::on_tray_menu(std::string_view entry) {
  if (entry == "show") toggle_main_window();
  if (entry == "quit") platform_.quit(0);
}

void AppController::on_cli_action(std::string_view name) {
  const CliAction* action = cli_action_named(name);
  if (!action) return;
  // The main window comes forward here, while the launcher's activation token is fresh; the page
  // then moves the cursor where the action wants it.
  if (!action->hotkey || action->shows_main) show_main_window();
  if (action->hotkey) on_hotkey(action->hotkey);
}

}  // namespace kestrin
