#include "tray.h"

#include <cstddef>

#include "app_icon.h"
#include "display_kind.h"
#include "identity.h"

namespace kestrin {
namespace {

constexpr TrayMenuEntry kMenu[] = {{"show", "显示主窗口"}, {"quit", "退出"}};

}  // namespace

Tray::~Tray() {
  item_.reset();
  if (icon_) g_object_unref(icon_);
  if (menu_) gtk_widget_destroy(menu_);
  if (logo_) g_object_unref(logo_);
}

Result<> Tray::build() {
  g_autoptr(GError) error = nullptr;
  logo_ = load_app_icon(&error);
  if (!logo_) return fail(std::string("无法创建托盘图标：") + (error ? error->message : "图标无效"));
  // The watcher's answer arrives on the event loop; until then, and whenever no watcher is
  // there, X11 desktops get the XEmbed icon.
  item_ = std::make_unique<StatusNotifier>(
      [this] { on_click_(); }, [this](std::string_view e) { on_menu_(e); },
      [this](bool registered) { use_xembed(!registered); });
  if (auto published = item_->publish(logo_, kMenu, std::size(kMenu)); !published) {
    g_debug("tray: %s", published.error().c_str());
    item_.reset();
    use_xembed(true);
  }
  if (!on_x11() && !item_) g_debug("tray: none on this desktop; the command-line actions bring the window back");
  return Done{};
}

void Tray::use_xembed(bool on) {
  if (!on_x11()) return;  // the XEmbed tray is an X11 protocol
  if (icon_) {
    gtk_status_icon_set_visible(icon_, on);
    return;
  }
  if (!on) return;
  menu_ = gtk_menu_new();
  for (const auto& entry : kMenu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text);
    g_object_set_data(G_OBJECT(item), "kestrin-entry", const_cast<char*>(entry.id));
    g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
  // Created shown and never renamed: naming a shown icon (or hiding and showing it) makes GTK
  // unrealize and remake its tray window while a resize is pending, and the next resize then ends
  // in a critical warning. The title (the window name the tray sees) tells the icon apart.
  icon_ = gtk_status_icon_new_from_pixbuf(logo_);
  gtk_status_icon_set_title(icon_, kProductName);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
  g_debug("tray: XEmbed status icon");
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
