/*
 * Holds global hotkeys through the desktop portal, which answers by D-Bus signals some time after
 * it is asked. grab() only notes a chord and schedules one idle call; sync_session() then opens a
 * new portal session if the present one does not cover the wanted chords, bind() requests them all
 * in it, and on_bound() sorts them into bound and refused and reports the change. generation_
 * numbers the registrations, so that an answer to a replaced one is recognised and its session
 * closed. The old session stays in use until the bind request for the new one is answered.
 */
#include "portal_hotkeys.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kestrin {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr int kAskTimeoutMs = 3000;

constexpr const char* kUnavailable =
    "当前桌面没有提供全局快捷键接口，可在系统的键盘设置里把 kestrin --toggle 等命令绑定为快捷键";
constexpr const char* kPending = "正在等待桌面确认这个快捷键";
constexpr const char* kRefused = "桌面没有同意这个快捷键，可在系统设置里为它分配按键";

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The trigger the desktop proposes to the user, in the shortcut notation the portal uses.
std::string preferred_trigger(const KeyChord& chord) {
  // Ctrl+Alt+K becomes "CTRL+ALT+k": a single letter goes out in lower case, longer key names such
  // as F5 unchanged.
  std::string out;
  if (chord.modifiers & kCtrl) out += "CTRL+";
  if (chord.modifiers & kAlt) out += "ALT+";
  if (chord.modifiers & kShift) out += "SHIFT+";
  if (chord.modifiers & kSuper) out += "LOGO+";
  std::string key = chord.key;
  if (key.size() == 1) key[0] = char(g_ascii_tolower(key[0]));
  return out + key;
}

// Compares parsed chords, not text, so different spellings of one chord match; a row whose key
// does not parse is passed over.
const HotkeyRow* row_for(const KeyChord& chord) {
  for (const auto& row : HOTKEYS)
    if (auto c = parse_key_text(row.key); c && *c == chord) return &row;
  return nullptr;
}

// A portal answer arrives as a Response signal on a request object named by our token.
struct PendingRequest {
  PortalHotkeys* self;
  // The value of generation_ when the request was made; a difference on arrival means the answer
  // is out of date.
  unsigned generation;
  void (*then)(PortalHotkeys*, guint32, GVariant*);
  // Filled in after subscribing, because the subscription needs this object as its data first. The
  // handler uses it to end its own subscription.
  guint sub;
  std::string session;  // the session a bind request was for
};

std::vector<std::string> ids_of(GVariant* shortcuts) {
  std::vector<std::string> ids;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* props = nullptr;
  // The id is borrowed from the variant and copied into the list; the properties come as a new
  // reference that has to be dropped each round, though they are not read.
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
    ids.emplace_back(id);
    g_variant_unref(props);
  }
  return ids;
}

}  // namespace

// Without a session bus the object still works as a backend: available() says no and grab() fails
// with the reason.
PortalHotkeys::PortalHotkeys(PressHandler on_press, ChangeHandler on_change)
    : on_press_(std::move(on_press)), on_change_(std::move(on_change)) {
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

// The order matters: the idle call goes first, as it holds a bare pointer to this object, then
// sessions and subscriptions while the bus is still referenced. forget_request() shortens the
// list, which ends the loop.
PortalHotkeys::~PortalHotkeys() {
  release_all();
  if (!bus_) return;
  close_session();
  while (!response_subs_.empty()) forget_request(response_subs_.back());
  g_dbus_connection_signal_unsubscribe(bus_, activated_sub_);
  g_dbus_connection_signal_unsubscribe(bus_, changed_sub_);
  g_object_unref(bus_);
}

// available_ is negative while unknown, 0 for no and 1 for yes. The question blocks the caller for
// up to 3 seconds, so the answer is remembered; release_all() forgets only a no.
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

// Reports what is known now, not the outcome of the request it schedules. A first grab therefore
// fails with kPending, and the real answer comes through on_change_, after which grabbed() tells
// it.
Result<> PortalHotkeys::grab(const KeyChord& chord) {
  const HotkeyRow* row = row_for(chord);
  if (!row) return fail("不是本程序的热键");
  if (!available()) return fail(kUnavailable);
  auto same = [&](const Wanted& w) { return w.chord == chord; };
  if (std::none_of(wanted_.begin(), wanted_.end(), same)) wanted_.push_back({chord, row->action, row->name});
  schedule_bind();
  // The answer of the session still open tells the truth now; a new request may change it later.
  if (contains(bound_, row->action)) return Done{};
  return fail(contains(refused_, row->action) ? kRefused : kPending);
}

// Needs both a current wish and the desktop's consent: after release_all() bound_ still holds its
// ids, but with wanted_ empty this is false.
bool PortalHotkeys::grabbed(const KeyChord& chord) const {
  for (const auto& w : wanted_)
    if (w.chord == chord) return contains(bound_, w.id);
  return false;
}

// The session stays open until the next registration is known: keys it already holds keep
// working and are not asked for again.
void PortalHotkeys::release_all() {
  if (bind_source_) g_source_remove(bind_source_);
  bind_source_ = 0;
  wanted_.clear();
  if (available_ == 0) available_ = -1;  // the portal may have started since: ask again
}

void PortalHotkeys::close_session() {
  ++generation_;  // answers still on their way are not needed
  // A session still being created has no handle here; its answer carries an older generation and
  // is closed on arrival.
  for (std::string* session : {&session_, &pending_session_})
    if (bus_ && !session->empty()) close_portal_session(*session);
  session_.clear();
  pending_session_.clear();
  bound_.clear();
}

// The open session keeps firing its keys until the desktop has answered for the new one.
void PortalHotkeys::sync_session() {
  ++generation_;  // a request still on its way asked for an older registration
  if (wanted_.empty()) return close_session();
  // Covering the wanted chords is enough. With toggle and quick-task bound and only toggle wanted,
  // the session stays, and on_activated() ignores presses of quick-task.
  bool all_bound = std::all_of(wanted_.begin(), wanted_.end(), [&](const Wanted& w) { return contains(bound_, w.id); });
  if (!session_.empty() && all_bound) return;
  create_session();
}

// The rows of one registration arrive one by one; they are bound together once it is over.
void PortalHotkeys::schedule_bind() {
  // Several grabs in a row share one idle call and so one request to the desktop.
  if (bind_source_) return;
  bind_source_ = g_idle_add(+[](gpointer data) {
    auto* self = static_cast<PortalHotkeys*>(data);
    // Cleared before the work, since this source ends on return: a later release_all() must not
    // remove it again, and a new grab must be able to schedule.
    self->bind_source_ = 0;
    self->sync_session();
    return G_SOURCE_REMOVE;
  }, this);
}

// The counter gives each request its own token, and with it its own object path: kestrin7, then
// kestrin8.
std::string PortalHotkeys::request_token() { return "kestrin" + std::to_string(++token_counter_); }

// Call before sending the portal request, or a quick answer could arrive before anyone listens.
// The path is therefore worked out in advance: unique name :1.42 and token kestrin3 give
// /org/freedesktop/portal/desktop/request/1_42/kestrin3.
void PortalHotkeys::await_response(const std::string& token, void (*then)(PortalHotkeys*, guint32, GVariant*),
                                   const std::string& session) {
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the leading ':'
  std::replace(sender.begin(), sender.end(), '.', '_');
  std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  auto* pending = new PendingRequest{this, generation_, then, 0, session};
  pending->sub = g_dbus_connection_signal_subscribe(
      bus_, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
        PendingRequest p = *static_cast<PendingRequest*>(data);  // unsubscribing frees it
        guint32 response = 2;
        g_autoptr(GVariant) results = nullptr;
        g_variant_get(params, "(u@a{sv})", &response, &results);
        // Each request is answered once, so its subscription ends before the callback, which may
        // start the next request.
        p.self->forget_request(p.sub);
        if (p.generation == p.self->generation_) return p.then(p.self, response, results);
        // The answer to a registration since replaced: a session it opened or bound is not needed.
        const gchar* session = p.session.empty() ? nullptr : p.session.c_str();
        // A bind request already knows its session. A create request finds it in the results, as a
        // string or as an object path, so both types are tried; a refused one has none to close.
        if (session || g_variant_lookup(results, "session_handle", "&s", &session) ||
            g_variant_lookup(results, "session_handle", "&o", &session))
          p.self->close_portal_session(session);
      },
      pending, +[](gpointer data) { delete static_cast<PendingRequest*>(data); });
  response_subs_.push_back(pending->sub);
}

// Ending the subscription also frees its PendingRequest, through the destroy callback given when
// subscribing.
void PortalHotkeys::forget_request(guint sub) {
  g_dbus_connection_signal_unsubscribe(bus_, sub);
  response_subs_.erase(std::remove(response_subs_.begin(), response_subs_.end(), sub), response_subs_.end());
}

void PortalHotkeys::close_portal_session(const std::string& session) {
  g_dbus_connection_call(bus_, kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void PortalHotkeys::create_session() {
  if (wanted_.empty()) return;
  std::string token = request_token();
  await_response(token, +[](PortalHotkeys* self, guint32 response, GVariant* results) {
    const gchar* session = nullptr;
    // Response 0 is success; the handle is read as either type here too.
    if (response == 0 && (g_variant_lookup(results, "session_handle", "&s", &session) ||
                          g_variant_lookup(results, "session_handle", "&o", &session))) {
      self->bind(session);
    } else {
      g_debug("global shortcuts: the desktop refused a session (response %u)", response);
      self->adopt(nullptr);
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
  // Kept apart from session_ until the desktop answers, so that on_activated() goes on accepting
  // presses from the old session.
  pending_session_ = session;
  await_response(token, +[](PortalHotkeys* self, guint32 response, GVariant* results) {
    // The new session takes over from the one open so far.
    if (!self->session_.empty()) self->close_portal_session(self->session_);
    // Moved before on_bound(), whose change handler must already find the new session in place.
    // Emptying pending_session_ keeps close_session() from closing the same handle twice.
    self->session_ = std::exchange(self->pending_session_, "");
    self->on_bound(response, results);
  }, session);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& w : wanted_) {
    GVariantBuilder props;
    // Adding the entry below consumes this builder, so each shortcut starts a fresh one.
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

// A response other than 0 brings no list, and adopt() then counts each wanted shortcut as refused.
// The handler runs last so that it sees the new state.
void PortalHotkeys::on_bound(guint32 response, GVariant* results) {
  g_autoptr(GVariant) shortcuts =
      response == 0 ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
  adopt(shortcuts);
  g_debug("global shortcuts: %zu of %zu bound (response %u)", bound_.size(), wanted_.size(), response);
  on_change_();
}

void PortalHotkeys::adopt(GVariant* shortcuts) {
  std::vector<std::string> listed = shortcuts ? ids_of(shortcuts) : std::vector<std::string>{};
  bound_.clear();
  refused_.clear();
  // Sorted by what is wanted, not by what is listed: with toggle and quick-task wanted and only
  // toggle listed, toggle is bound and quick-task refused. A listed id that is no longer wanted is
  // dropped.
  for (const auto& w : wanted_) (contains(listed, w.id) ? bound_ : refused_).push_back(w.id);
}

void PortalHotkeys::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* params, gpointer data) {
  auto* self = static_cast<PortalHotkeys*>(data);
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(params, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  // During a change two sessions can be open with the same ids; only the one in use counts, so a
  // press is not handled twice.
  if (self->session_ != session) return;
  for (const auto& w : self->wanted_)
    if (w.id == id && self->grabbed(w.chord)) {
      KeyChord chord = w.chord;  // the handler may re-register and change wanted_
      self->on_press_(chord);
      // Leaves at once, because the handler may have changed wanted_ under the loop.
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
  // The list is taken as complete: a wanted shortcut missing from it moves to refused, even if it
  // was bound before.
  self->adopt(shortcuts);
  self->on_change_();
}

}  // namespace kestrin
