// A minimal desktop notification service for tests: owns org.freedesktop.Notifications on the
// session bus and prints each notification as one JSON line {"app","summary","body"} on stdout.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// GDBus checks an incoming call against this description before it reaches on_call, so the child
// indexes read there and the reply tuples built there must match the argument lists here.
const char* kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

bool g_markup = false;
GMainLoop* g_loop = nullptr;
// Starts at 1 because 0 is not a valid notification id in the protocol.
guint32 g_next_id = 1;

std::string json_string(const char* s) {
  std::string out = "\"";
  // Read as unsigned: where char is signed, the bytes of a UTF-8 sequence would be negative and
  // fall into the control-character branch.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (*p == '"' || *p == '\\') { out += '\\'; out += char(*p); }
    else if (*p < 0x20) { char buf[8]; std::snprintf(buf, sizeof buf, "\\u%04x", *p); out += buf; }
    else out += char(*p);
  }
  return out + "\"";
}

// Each branch answers the invocation exactly once; a call left without an answer would keep its
// sender waiting until it times out.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* caps_markup[] = {"body", "body-markup", nullptr};
    const gchar* caps_plain[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", g_markup ? caps_markup : caps_plain));
  } else if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app, *icon, *summary, *body;
    // "&s" borrows a pointer into params, so these strings are not freed and must not be used
    // after the call has been handled.
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    std::printf("{\"app\":%s,\"summary\":%s,\"body\":%s}\n", json_string(app).c_str(), json_string(summary).c_str(),
                json_string(body).c_str());
    // A piped stdout is block-buffered, so without the flush the reader would not see the line
    // while the server keeps running.
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", g_next_id++));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "kestrin", "1", "1.2"));
  } else {
    // A null value sends an empty reply, which fits CloseNotification because it declares no out
    // argument.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_markup = argc > 1 && g_strcmp0(argv[1], "--markup") == 0;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  g_loop = g_main_loop_new(nullptr, FALSE);
  // GDBus runs the first handler once connected but before it requests the name, so the object is
  // already registered when clients can find the service. Losing the name, or failing to connect,
  // runs the last handler and ends the loop.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
      +[](GDBusConnection* c, const gchar*, gpointer data) {
        g_dbus_connection_register_object(c, "/org/freedesktop/Notifications",
                                          static_cast<GDBusNodeInfo*>(data)->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      +[](GDBusConnection*, const gchar*, gpointer) {
        // Printed only once the name is owned, so a reader can wait for this line before sending
        // notifications.
        std::printf("{\"ready\":true}\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const gchar*, gpointer) { g_main_loop_quit(g_loop); }, info,
      nullptr);
  g_main_loop_run(g_loop);
  return 0;
}
