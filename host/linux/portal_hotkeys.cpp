#include "portal_hotkeys.h"

#include <algorithm>
#include <memory>

namespace kestrin {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr int kAskTimeoutMs = 3000;

constexpr const char* kUnavailable =
    "当前桌面没有提供全局快捷键接口，可在系统的键盘设置里把 kestrin --toggle 等命令绑定为快捷键";
constexpr const char* kPending = "正在等待桌面确认这个快捷键";

// The trigger the desktop proposes to the user, in the shortcut notation the portal uses.
std::string preferred_trigger(const KeyChord& chord) {
  std::string out;
  if (chord.modifiers & kCtrl) out += "CTRL+";
  if (chord.modifiers & kAlt) out += "ALT+";
  if (chord.modifiers & kShift) out += "SHIFT+";
  if (chord.modifiers & kSuper) out += "LOGO+";
  std::string key = chord.key;
  if (key.size() == 1) key[0] = char(g_ascii_tolower(key[0]));
  return out + key;
}

const HotkeyRow* row_for(const KeyChord& chord) {
  for (const auto& row : HOTKEYS)
    if (auto c = parse_key_text(row.key); c && *c == chord) return &row;
  return nullptr;
}

// A portal answer arrives as a Response signal on a request object named by our token.
struct PendingRequest {
  PortalHotkeys* self;
  unsigned generation;
  void (*then)(PortalHotkeys*, guint32, GVariant*);
};

std::vector<std::string> ids_of(GVariant* shortcuts) {
  std::vector<std::string> ids;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* props = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
    ids.emplace_back(id);
    g_variant_unref(props);
  }
  return ids;
}

}  // namespace

PortalHotkeys::PortalHotkeys(PressHandler on_press) : on_press_(std::move(on_press)) {
  g_autoptr(GError) error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus_) {
    g_debug("global shortcuts: no session bus (%s)", error ? error->message : "?");
    return;
  }
  activated_sub_ = g_dbus_connection_signal_subscribe(bus_, kPortal, kShortcuts, "Activated", kPortalPath, nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
  changed_sub_ = g_dbus_connection_signal_subscribe(bus_, kPortal, kShortcuts, "ShortcutsChanged", kPortalPath,
                                                    nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_shortcuts_changed, this,
                                                    nullptr);
}

PortalHotkeys::~PortalHotkeys() {
  release_all();
  if (!bus_) return;
  g_dbus_connection_signal_unsubscribe(bus_, activated_sub_);
  g_dbus_connection_signal_unsubscribe(bus_, changed_sub_);
  g_object_unref(bus_);
}

bool PortalHotkeys::available() {
  if (available_ >= 0) return available_;
  available_ = 0;
  if (!bus_) return false;
  // The interface's version property exists only where the portal offers global shortcuts.
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) version = g_dbus_connection_call_sync(
      bus_, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kShortcuts, "version"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kAskTimeoutMs, nullptr, &error);
  available_ = version != nullptr;
  g_debug("global shortcuts portal %s%s", available_ ? "available" : "unavailable: ",
          available_ ? "" : (error ? error->message : "?"));
  return available_;
}

Result<> PortalHotkeys::grab(const KeyChord& chord) {
  const HotkeyRow* row = row_for(chord);
  if (!row) return fail("不是本程序的热键");
  if (!available()) return fail(kUnavailable);
  auto same = [&](const Wanted& w) { return w.chord == chord; };
  if (std::none_of(wanted_.begin(), wanted_.end(), same)) wanted_.push_back({chord, row->action, row->name});
  schedule_bind();
  return fail(kPending);
}

bool PortalHotkeys::grabbed(const KeyChord& chord) const {
  for (const auto& w : wanted_)
    if (w.chord == chord) return std::find(bound_.begin(), bound_.end(), w.id) != bound_.end();
  return false;
}

void PortalHotkeys::release_all() {
  ++generation_;
  if (bind_source_) g_source_remove(bind_source_);
  bind_source_ = 0;
  for (guint sub : response_subs_) g_dbus_connection_signal_unsubscribe(bus_, sub);
  response_subs_.clear();
  if (bus_ && !session_.empty())
    g_dbus_connection_call(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  session_.clear();
  bound_.clear();
  wanted_.clear();
}

// The rows of one registration arrive one by one; they are bound together once it is over.
void PortalHotkeys::schedule_bind() {
  if (bind_source_) return;
  bind_source_ = g_idle_add(+[](gpointer data) {
    auto* self = static_cast<PortalHotkeys*>(data);
    self->bind_source_ = 0;
    self->create_session();
    return G_SOURCE_REMOVE;
  }, this);
}

std::string PortalHotkeys::request_token() { return "kestrin" + std::to_string(++token_counter_); }

void PortalHotkeys::await_response(const std::string& token, void (*then)(PortalHotkeys*, guint32, GVariant*)) {
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the leading ':'
  std::replace(sender.begin(), sender.end(), '.', '_');
  std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  auto* pending = new PendingRequest{this, generation_, then};
  guint sub = g_dbus_connection_signal_subscribe(
      bus_, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
        auto* p = static_cast<PendingRequest*>(data);
        if (p->generation != p->self->generation_) return;  // answers a registration since replaced
        guint32 response = 2;
        g_autoptr(GVariant) results = nullptr;
        g_variant_get(params, "(u@a{sv})", &response, &results);
        p->then(p->self, response, results);
      },
      pending, +[](gpointer data) { delete static_cast<PendingRequest*>(data); });
  response_subs_.push_back(sub);
}

void PortalHotkeys::create_session() {
  if (wanted_.empty()) return;
  std::string token = request_token();
  await_response(token, +[](PortalHotkeys* self, guint32 response, GVariant* results) {
    const gchar* session = nullptr;
    if (response == 0 && (g_variant_lookup(results, "session_handle", "&s", &session) ||
                          g_variant_lookup(results, "session_handle", "&o", &session))) {
      self->session_ = session;
      self->bind(self->session_);
    } else {
      g_debug("global shortcuts: the desktop refused a session (response %u)", response);
    }
  });
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(("s" + token).c_str()));
  g_dbus_connection_call(bus_, kPortal, kPortalPath, kShortcuts, "CreateSession", g_variant_new("(a{sv})", &options),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PortalHotkeys::bind(const std::string& session) {
  std::string token = request_token();
  await_response(token, +[](PortalHotkeys* self, guint32 response, GVariant* results) {
    self->on_bound(response, results);
  });
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& w : wanted_) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&props, "{sv}", "description", g_variant_new_string(w.description.c_str()));
    g_variant_builder_add(&props, "{sv}", "preferred_trigger", g_variant_new_string(preferred_trigger(w.chord).c_str()));
    g_variant_builder_add(&shortcuts, "(sa{sv})", w.id.c_str(), &props);
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_dbus_connection_call(bus_, kPortal, kPortalPath, kShortcuts, "BindShortcuts",
                         g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PortalHotkeys::on_bound(guint32 response, GVariant* results) {
  g_autoptr(GVariant) shortcuts =
      response == 0 ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
  adopt(shortcuts);
  g_debug("global shortcuts: %zu of %zu bound (response %u)", bound_.size(), wanted_.size(), response);
}

void PortalHotkeys::adopt(GVariant* shortcuts) {
  bound_.clear();
  if (!shortcuts) return;
  for (auto& id : ids_of(shortcuts))
    if (std::any_of(wanted_.begin(), wanted_.end(), [&](const Wanted& w) { return w.id == id; })) bound_.push_back(id);
}

void PortalHotkeys::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* params, gpointer data) {
  auto* self = static_cast<PortalHotkeys*>(data);
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(params, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  if (self->session_ != session) return;
  for (const auto& w : self->wanted_)
    if (w.id == id && self->grabbed(w.chord)) {
      KeyChord chord = w.chord;  // the handler may re-register and change wanted_
      self->on_press_(chord);
      return;
    }
}

void PortalHotkeys::on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                         GVariant* params, gpointer data) {
  auto* self = static_cast<PortalHotkeys*>(data);
  const gchar* session = nullptr;
  g_autoptr(GVariant) shortcuts = nullptr;
  g_variant_get(params, "(&o@a(sa{sv}))", &session, &shortcuts);
  if (self->session_ != session) return;
  self->adopt(shortcuts);
}

}  // namespace kestrin
