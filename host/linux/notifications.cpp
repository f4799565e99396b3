#include "notifications.h"

#include <gio/gio.h>

#include <optional>
#include <utility>
#include <vector>

#include "identity.h"

namespace kestrin::notifications {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCapabilitiesTimeoutMs = 2000;

// The session bus stays open for the process: dropping the last reference would close it
// before an asynchronous call has left.
GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// Whether the server renders the body as markup ("body-markup"), asked once and remembered.
// Notifications shown while the question is open wait for its answer, in their order.
struct Capabilities {
  std::optional<bool> markup;
  bool asking = false;
  std::vector<std::pair<std::string, std::string>> waiting;
};

Capabilities& capabilities() {
  static Capabilities c;
  return c;
}

void send(GDBusConnection* bus, const std::string& title, const std::string& body, bool escape) {
  g_autofree gchar* escaped = escape ? g_markup_escape_text(body.c_str(), -1) : nullptr;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kBundleId));
  const gchar* no_actions[] = {nullptr};
  g_dbus_connection_call(bus, kBusName, kPath, kBusName, "Notify",
                         g_variant_new("(susss^asa{sv}i)", kProductName, 0u, "", title.c_str(),
                                       escaped ? escaped : body.c_str(), no_actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

bool announces_markup(GVariant* reply) {
  g_autoptr(GVariantIter) iter = nullptr;
  const gchar* cap = nullptr;
  bool markup = false;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &cap)) markup = markup || g_strcmp0(cap, "body-markup") == 0;
  return markup;
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer) {
  Capabilities& c = capabilities();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // No answer: escaping is the safe choice, and the next notification asks again.
  bool markup = reply ? announces_markup(reply) : true;
  if (reply) c.markup = markup;
  c.asking = false;
  auto waiting = std::move(c.waiting);
  c.waiting.clear();
  for (const auto& [title, body] : waiting) send(G_DBUS_CONNECTION(source), title, body, markup);
}

}  // namespace

void show(const std::string& title, const std::string& body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  Capabilities& c = capabilities();
  if (c.markup) return send(bus, title, body, *c.markup);
  c.waiting.emplace_back(title, body);
  if (c.asking) return;
  c.asking = true;
  g_dbus_connection_call(bus, kBusName, kPath, kBusName, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, kCapabilitiesTimeoutMs, nullptr, on_capabilities, nullptr);
}

}  // namespace kestrin::notifications
