#pragma once
// The tray icon: a StatusNotifierItem where a StatusNotifierWatcher is on the session bus, else
// (on X11) the XEmbed status icon. Activating it (a left-button click) toggles the main window;
// its menu has "显示主窗口" and "退出".
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "result.h"
#include "status_notifier.h"

namespace kestrin {

class Tray {
 public:
  using ClickHandler = std::function<void()>;
  using MenuHandler = std::function<void(std::string_view entry)>;

  Tray(ClickHandler on_click, MenuHandler on_menu) : on_click_(std::move(on_click)), on_menu_(std::move(on_menu)) {}
  ~Tray();
  // Builds the menu and the icon; fails when the icon cannot be made.
  Result<> build();

 private:
  void use_xembed(bool on);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_menu_item(GtkMenuItem* item, gpointer self);

  ClickHandler on_click_;
  MenuHandler on_menu_;
  GdkPixbuf* logo_ = nullptr;
  std::unique_ptr<StatusNotifier> item_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace kestrin
