#pragma once
// What the tray and the hotkeys do: the main-window toggle and the hotkey actions.
#include <string_view>

namespace kestrin {

class Platform;
class Windows;

class AppController {
 public:
  AppController(Windows& windows, Platform& platform) : windows_(windows), platform_(platform) {}

  // Hides a visible main window (even a minimised one); otherwise shows and focuses it.
  void toggle_main_window();
  // Shows, unminimises and focuses the main window.
  void show_main_window();
  // A hotkey press (releases never reach here), by action id.
  void on_hotkey(std::string_view action);
  // A tray menu entry, by entry id ("show" or "quit").
  void on_tray_menu(std::string_view entry);
  // A command-line action handed over by a later start, by name ("toggle", "show", ...);
  // unknown names do nothing.
  void on_cli_action(std::string_view name);

 private:
  Windows& windows_;
  Platform& platform_;
};

}  // namespace kestrin
