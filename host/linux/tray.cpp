#include "tray.h"

#include <cstddef>

#include "app_icon.h"
#include "identity.h"

namespace kestrin {
namespace {

struct MenuEntry {
  const char* id;
  const char* text;
};
constexpr MenuEntry kMenu[] = {{"show", "显示主窗口"}, {"quit", "退出"}};

}  // namespace

Tray::~Tray() {
  if (icon_) g_object_unref(icon_);
  if (menu_) gtk_widget_destroy(menu_);
}

Result<> Tray::build() {
  menu_ = gtk_menu_new();
  for (const auto& entry : kMenu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text);
    g_object_set_data(G_OBJECT(item), "kestrin-entry", const_cast<char*>(entry.id));
    g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);

  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) logo = load_app_icon(&error);
  if (!logo) return fail(std::string("无法创建托盘图标：") + (error ? error->message : "图标无效"));
  // Created shown and never renamed: naming a shown icon (or hiding and showing it) makes GTK
  // unrealize and remake its tray window while a resize is pending, and the next resize then ends
  // in a critical warning. The title (the window name the tray sees) tells the icon apart.
  icon_ = gtk_status_icon_new_from_pixbuf(logo);
  if (!icon_) return fail("无法创建托盘图标");
  gtk_status_icon_set_title(icon_, kProductName);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
  return Done{};
}

gboolean Tray::on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  if (event->button == 1) static_cast<Tray*>(self)->on_click_();
  return TRUE;
}

void Tray::on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
  auto* self = static_cast<Tray*>(data);
  if (button != 3) return;
  gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void Tray::on_menu_item(GtkMenuItem* item, gpointer self) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kestrin-entry"));
  static_cast<Tray*>(self)->on_menu_(id);
}

}  // namespace kestrin
