#include "app_controller.h"

#include <string>

#include "platform.h"

namespace kestrin {

void AppController::toggle_main_window() {
  if (platform_.window_visible("main")) {
    platform_.window_hide("main");
    return;
  }
  platform_.window_show("main");
  platform_.window_focus("main");
}

void AppController::on_hotkey(std::string_view action) {
  if (action == "open-window") return toggle_main_window();
  if (action == "toggle-panel") {
    if (platform_.window_exists("ball")) return platform_.emit_event("ks:ball-panel-toggle", nullptr);
    platform_.window_show("main");
    platform_.window_unminimize("main");
    platform_.window_focus("main");
    return;
  }
  platform_.emit_event("ks:hotkey", std::string(action));
}

void AppController::on_tray_menu(std::string_view entry) {
  if (entry == "show") toggle_main_window();
  if (entry == "quit") platform_.quit(0);
}

}  // namespace kestrin
