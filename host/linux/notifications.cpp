#include "notifications.h"

#include <gio/gio.h>

#include <algorithm>
#include <optional>

#include "identity.h"

namespace kestrin::notifications {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Servers that announce "body-markup" render the body as markup, so it must be escaped there.
bool server_renders_markup(GDBusConnection* bus) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, kBusName, kPath, kBusName, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                &error);
  if (!reply) return true;  // unknown server: escaping is the safe choice
  g_autoptr(GVariantIter) iter = nullptr;
  const gchar* cap = nullptr;
  bool markup = false;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &cap)) markup = markup || g_strcmp0(cap, "body-markup") == 0;
  return markup;
}

// The session bus stays open for the process: dropping the last reference would close it
// before an asynchronous call has left.
GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

}  // namespace

void show(const std::string& title, const std::string& body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  std::string text = body;
  if (server_renders_markup(bus)) {
    g_autofree gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    text = escaped;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kBundleId));
  const gchar* no_actions[] = {nullptr};
  g_dbus_connection_call(bus, kBusName, kPath, kBusName, "Notify",
                         g_variant_new("(susss^asa{sv}i)", kProductName, 0u, "", title.c_str(), text.c_str(),
                                       no_actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

}  // namespace kestrin::notifications
