#pragma once
// The tray icon: left-button release toggles the main window, the right button opens the menu.
#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "result.h"

namespace kestrin {

class Tray {
 public:
  using ClickHandler = std::function<void()>;
  using MenuHandler = std::function<void(std::string_view entry)>;

  Tray(ClickHandler on_click, MenuHandler on_menu) : on_click_(std::move(on_click)), on_menu_(std::move(on_menu)) {}
  ~Tray();
  // Builds the menu and the icon; fails when either cannot be created.
  Result<> build();

 private:
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_menu_item(GtkMenuItem* item, gpointer self);

  ClickHandler on_click_;
  MenuHandler on_menu_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace kestrin
