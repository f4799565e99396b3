/*
 * Publishes a tray item and its menu on the session bus and reports whether a tray watcher
 * accepted it. publish() renders the pixmaps, exports the item object and the menu, settles a bus
 * name and then starts watching for the watcher, so a tray that reacts to the registration finds
 * everything in place. Each appearance of the watcher leads to an asynchronous registration, whose
 * outcome goes to on_watcher_; a disappearance reports false. Property reads are answered by
 * property(), activations go to on_activate_ and menu choices to on_menu_. The GLib callbacks
 * carry a raw pointer to the object, so the destructor has to detach them.
 */
#include "status_notifier.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include "identity.h"

namespace kestrin {
namespace {

// Registration sends only the bus name, so the item has to sit at this conventional path for trays
// to find it.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr int kIconSizes[] = {22, 32, 48, 64};

// GDBus dispatches by this description: a property added here also needs a branch in property()
// that returns exactly the declared type. No method has an out argument, which lets on_method
// answer them all with an empty reply.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// One pixmap per size, as the protocol wants it: width, height and ARGB32 in network byte order.
GVariant* icon_pixmaps(GdkPixbuf* logo) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kIconSizes) {
    // The target is a square, so a logo that is not square gets stretched.
    g_autoptr(GdkPixbuf) scaled = gdk_pixbuf_scale_simple(logo, size, size, GDK_INTERP_BILINEAR);
    // Both branches give a reference owned here, so the automatic release fits either. Afterwards
    // there are four bytes per pixel, which the x * 4 below relies on; added alpha is fully
    // opaque.
    g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_get_has_alpha(scaled) ? GDK_PIXBUF(g_object_ref(scaled))
                                                                 : gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    // Rows may be padded, so the step from row to row is the stride and not size * 4.
    int stride = gdk_pixbuf_get_rowstride(rgba);
    GByteArray* argb = g_byte_array_sized_new(size * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const guint8* p = pixels + y * stride + x * 4;
        // RGBA becomes ARGB byte by byte, which gives network order on any host: opaque red
        // 255,0,0,255 turns into 255,255,0,0.
        const guint8 px[] = {p[3], p[0], p[1], p[2]};
        g_byte_array_append(argb, px, 4);
      }
    // The byte array hands its buffer over without a copy, and the variant below takes its own
    // reference, so the one held here is dropped after use.
    GBytes* bytes = g_byte_array_free_to_bytes(argb);
    g_variant_builder_add(&list, "(ii@ay)", size, size, g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
    g_bytes_unref(bytes);
  }
  // Sinking the floating reference makes the caller the owner; the destructor releases it through
  // pixmaps_.
  return g_variant_ref_sink(g_variant_builder_end(&list));
}

// An empty array has no child to take its type from, so the element type is given. The result is
// floating and is consumed by whoever receives it.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

StatusNotifier::StatusNotifier(Handler on_activate, MenuHandler on_menu, WatcherHandler on_watcher)
    : on_activate_(std::move(on_activate)), on_menu_(std::move(on_menu)), on_watcher_(std::move(on_watcher)) {}

// Cancelling comes first, so that a registration still under way ends as cancelled and its
// callback leaves the destroyed object alone. The bus goes last because unregistering the object
// needs it. Each member is tested because publish() can fail halfway or may never have run.
StatusNotifier::~StatusNotifier() {
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  if (menu_) g_object_unref(menu_);
  if (pixmaps_) g_variant_unref(pixmaps_);
  if (bus_) g_object_unref(bus_);
}

// Meant to run once per object, since a second run would overwrite the references held in the
// members. After a failure the parts already made stay until the destructor releases them.
Result<> StatusNotifier::publish(GdkPixbuf* logo, const TrayMenuEntry* menu, size_t entries) {
  g_autoptr(GError) error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) return fail(std::string("没有会话总线：") + (error ? error->message : ""));
  pixmaps_ = icon_pixmaps(logo);

  // There is no setter because the interface declares its properties read-only.
  static const GDBusInterfaceVTable vtable = {on_method, on_get, nullptr, {}};
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  object_id_ = g_dbus_connection_register_object(bus_, kItemPath, node->interfaces[0], &vtable, this, nullptr, &error);
  if (!object_id_) return fail(std::string("无法发布托盘图标：") + error->message);

  menu_ = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (size_t i = 0; i < entries; ++i) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, menu[i].text);
    // Only the pointer is stored, so the id strings must outlive the menu; the activation callback
    // reads it back to tell the entries apart.
    g_object_set_data(G_OBJECT(item), "kestrin-entry", const_cast<char*>(menu[i].id));
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                     G_CALLBACK(+[](DbusmenuMenuitem* it, guint, gpointer self) {
                       auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(it), "kestrin-entry"));
                       static_cast<StatusNotifier*>(self)->on_menu_(id);
                     }), this);
    dbusmenu_menuitem_child_append(root, item);
    g_object_unref(item);
  }
  dbusmenu_server_set_root(menu_, root);
  g_object_unref(root);

  // The name tells trays apart; a refusal only means trays see us by our unique name.
  name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  // A failed call leaves this at 0, which takes the same fallback as a refusal.
  guint32 reply = 0;
  if (owned) g_variant_get(owned, "(u)", &reply);
  if (reply != 1 /* primary owner */) name_ = g_dbus_connection_get_unique_name(bus_);

  cancel_ = g_cancellable_new();
  // GDBus reports the initial state too, so on_watcher_ hears false even when no watcher was ever
  // there. The callbacks come from the event loop, after publish() has returned.
  watch_id_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                             on_watcher_vanished, this, nullptr);
  return Done{};
}

// Runs anew for every appearance of the watcher, because a restarted one knows nothing of earlier
// registrations.
void StatusNotifier::register_with_watcher() {
  g_dbus_connection_call(
      bus_, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
      g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel_,
      +[](GObject* bus, GAsyncResult* result, gpointer data) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        // This test must precede any use of data: on cancellation the object it points to is
        // already gone.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        auto* self = static_cast<StatusNotifier*>(data);
        if (!reply) g_debug("tray: the StatusNotifierWatcher refused the item: %s", error->message);
        else g_debug("tray: registered as StatusNotifierItem %s", self->name_.c_str());
        self->on_watcher_(reply != nullptr);
      },
      this);
}

void StatusNotifier::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  static_cast<StatusNotifier*>(self)->register_with_watcher();
}

void StatusNotifier::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  g_debug("tray: no StatusNotifierWatcher on the session bus");
  static_cast<StatusNotifier*>(data)->on_watcher_(false);
}

// The reply goes out before the handler runs, so the tray does not wait for the window to change.
// The other declared methods are acknowledged and otherwise ignored.
void StatusNotifier::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifier*>(data);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A primary activation (the left click) toggles the main window; trays open the menu themselves.
  if (g_str_equal(method, "Activate")) self->on_activate_();
}

GVariant* StatusNotifier::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                 GError**, gpointer data) {
  return static_cast<StatusNotifier*>(data)->property(name);
}

// GDBus takes over the returned reference, so each branch hands out a fresh value or an added
// reference.
GVariant* StatusNotifier::property(const char* name) const {
  auto is = [name](const char* n) { return g_str_equal(name, n); };
  if (is("Category")) return g_variant_new_string("ApplicationStatus");
  if (is("Id")) return g_variant_new_string("kestrin");
  if (is("Title")) return g_variant_new_string(kProductName);
  if (is("Status")) return g_variant_new_string("Active");
  if (is("WindowId")) return g_variant_new_int32(0);
  // Without the extra reference, each read would use up the one this object holds.
  if (is("IconPixmap")) return g_variant_ref(pixmaps_);
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return empty_pixmaps();
  if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");  // no tooltip
  if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
  if (is("Menu")) return g_variant_new_object_path(kMenuPath);
  // An empty icon name makes trays draw IconPixmap instead. Only string properties may fall
  // through to here.
  return g_variant_new_string("");  // the icon, overlay, attention and movie names
}

}  // namespace kestrin
