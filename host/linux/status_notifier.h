#pragma once
// The tray icon as a StatusNotifierItem on the session bus, the protocol the trays of KDE, the
// GNOME AppIndicator extension, XFCE and others show; its menu is served as a dbusmenu. The item
// registers with the StatusNotifierWatcher whenever one is on the bus (trays restart), and tells
// its owner whether one is there, so that a tray without a watcher gets the XEmbed icon instead.
#include <functional>
#include <string>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "result.h"

typedef struct _DbusmenuServer DbusmenuServer;

namespace kestrin {

struct TrayMenuEntry {
  const char* id;
  const char* text;
};

class StatusNotifier {
 public:
  using Handler = std::function<void()>;
  using MenuHandler = std::function<void(std::string_view entry)>;
  using WatcherHandler = std::function<void(bool registered)>;

  StatusNotifier(Handler on_activate, MenuHandler on_menu, WatcherHandler on_watcher);
  ~StatusNotifier();

  // Exports the item and its menu and starts watching for a watcher; fails without a session bus.
  Result<> publish(GdkPixbuf* logo, const TrayMenuEntry* menu, size_t entries);

 private:
  void register_with_watcher();
  GVariant* property(const char* name) const;

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                          gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);

  Handler on_activate_;
  MenuHandler on_menu_;
  WatcherHandler on_watcher_;
  GDBusConnection* bus_ = nullptr;
  std::string name_;  // our well-known name, org.kde.StatusNotifierItem-PID-1
  GVariant* pixmaps_ = nullptr;
  DbusmenuServer* menu_ = nullptr;
  guint object_id_ = 0, watch_id_ = 0;
  GCancellable* cancel_ = nullptr;
};

}  // namespace kestrin
