#pragma once
// Global hotkeys under Wayland, through the desktop portal's GlobalShortcuts interface: the
// rows of one registration are bound together in one portal session, the desktop decides (and
// may ask the user), and only the shortcuts it confirms count as registered; the rest are
// pending until it answers, then refused. Without the interface every hotkey is reported
// unavailable, pointing to the command-line actions.
#include <map>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "hotkey_backend.h"

namespace kestrin {

class PortalHotkeys final : public HotkeyBackend {
 public:
  PortalHotkeys(PressHandler on_press, ChangeHandler on_change);
  ~PortalHotkeys() override;

  Result<> grab(const KeyChord& chord) override;
  void release_all() override;
  bool grabbed(const KeyChord& chord) const override;

 private:
  struct Wanted {
    KeyChord chord;
    std::string id;           // the hotkey's action id
    std::string description;  // its name shown to the user
  };

  bool available();
  void schedule_bind();
  // Once a registration's rows are in: a new session unless the open one holds them all; the open
  // one is closed only when the new one is answered.
  void sync_session();
  void close_session();
  void create_session();
  void bind(const std::string& session);
  void on_bound(guint32 response, GVariant* results);
  // The shortcuts the desktop lists as bound (a(sa{sv}), or nullptr for none) become `bound_`.
  void adopt(GVariant* shortcuts);
  std::string request_token();
  // Subscribes to the Response of the request made with `token`; `then` gets (response, results)
  // unless a newer registration has replaced the one that asked.
  void await_response(const std::string& token, void (*then)(PortalHotkeys*, guint32, GVariant*),
                      const std::string& session = "");
  void forget_request(guint sub);
  void close_portal_session(const std::string& session);

  static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                           gpointer self);
  static void on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* params, gpointer self);

  PressHandler on_press_;
  ChangeHandler on_change_;
  GDBusConnection* bus_ = nullptr;
  int available_ = -1;  // -1 not asked yet
  std::vector<Wanted> wanted_;
  std::vector<std::string> bound_;    // ids the desktop confirmed for the current session
  std::vector<std::string> refused_;  // ids it left out in its last answer
  std::string session_;          // the session whose keys fire now
  std::string pending_session_;  // a session waiting for the desktop's answer to its bind
  unsigned generation_ = 0;  // a closed session's answers are stale
  guint bind_source_ = 0;
  guint activated_sub_ = 0, changed_sub_ = 0;
  std::vector<guint> response_subs_;
  unsigned token_counter_ = 0;
};

}  // namespace kestrin
