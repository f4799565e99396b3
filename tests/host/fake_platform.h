/*
 * Stands in for the desktop in tests by keeping state in public fields: a test sets the fields
 * that choose failures or delays, runs the code, then reads what was recorded. Platform calls fill
 * maps and lists, while most window calls add a line to one ordered log. Two kinds of answer can
 * be held back, secret results in pending and the save dialog's in pending_save, and the test must
 * run them itself.
 */
#pragma once
// Recording Platform and Shell for core tests: windows, hotkey grabs and secrets are plain data.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hotkeys.h"
#include "platform.h"
#include "shell.h"

namespace kestrin::testing {

class FakePlatform : public Platform {
 public:
  // Secrets. `failing` makes every call fail; `unreachable` says how. With `slow_store` the
  // answers wait in `pending` until the test runs them, as a busy keyring would make them.
  std::map<std::string, std::string> secrets;
  // unreachable has an effect only while failing is set; it is copied into the error.
  bool failing = false, unreachable = false, slow_store = false;
  std::vector<std::function<void()>> pending;
  // The first argument is ignored, so entries are told apart by account alone.
  void secret_lookup(const std::string&, const std::string& account,
                     SecretAnswer<std::optional<std::string>> answer) override {
    // Captures copies, because with slow_store the lambda runs after the caller's references may
    // be gone. The flags and the map are read when it runs, not when the call was made.
    settle([=, this] {
      if (failing) return answer(failure());
      auto it = secrets.find(account);
      // A missing account is a successful answer with an empty optional, not a failure.
      answer(it == secrets.end() ? std::optional<std::string>() : std::optional<std::string>(it->second));
    });
  }
  void secret_store(const std::string&, const std::string& account, const std::string& s,
                    SecretAnswer<> answer) override {
    settle([=, this] {
      if (failing) return answer(failure());
      secrets[account] = s;
      answer(Done{});
    });
  }
  void secret_clear(const std::string&, const std::string& account, SecretAnswer<bool> answer) override {
    settle([=, this] {
      if (failing) return answer(failure());
      // Answers whether an entry was there; clearing an absent one is not a failure.
      answer(secrets.erase(account) > 0);
    });
  }

  // Links and notifications
  std::vector<std::string> opened;
  // While set, open_uri fails with this text and records nothing in opened.
  std::optional<std::string> open_error;
  Result<> open_uri(const std::string& url) override {
    if (open_error) return fail(*open_error);
    opened.push_back(url);
    return Done{};
  }
  std::vector<std::pair<std::string, std::string>> notifications;
  void notify(const std::string& t, const std::string& b) override { notifications.emplace_back(t, b); }

  // Hotkeys: chords listed in `held_elsewhere` are refused as another program's.
  std::vector<KeyChord> grabbed, held_elsewhere;
  int releases = 0;
  // A refused chord is not added to grabbed, so hotkey_grabbed reports false for it afterwards.
  Result<> grab_hotkey(const KeyChord& c) override {
    for (const auto& h : held_elsewhere)
      if (h == c) return fail("held by another program");
    grabbed.push_back(c);
    return Done{};
  }
  // Counts each call, even one made with nothing grabbed.
  void release_all_hotkeys() override { grabbed.clear(); ++releases; }
  bool hotkey_grabbed(const KeyChord& c) override {
    for (const auto& g : grabbed)
      if (g == c) return true;
    return false;
  }

  // Stays empty until quit is called, which tells "never quit" from "quit with 0".
  std::optional<int> quit_code;
  void quit(int code) override { quit_code = code; }

 private:
  Failure<SecretError> failure() const { return fail_with(SecretError{unreachable, "store says no"}); }
  // Without slow_store the answer runs before the secret call returns, so callers can see their
  // callback invoked re-entrantly.
  void settle(std::function<void()> answer) {
    if (slow_store) pending.push_back(std::move(answer));
    else answer();
  }
};

// Windows by label -> visible; `log` records every call that changes something, in order.
class FakeShell : public Shell {
 public:
  std::map<std::string, bool> windows{{"main", true}};
  std::vector<std::string> log;
  std::vector<std::pair<std::string, Json>> events;

  bool exists(const std::string& l) override { return windows.count(l) > 0; }
  // Checks count first, since operator[] alone would insert the label and make exists true.
  bool visible(const std::string& l) override { return windows.count(l) && windows[l]; }
  // Showing or hiding an unknown label is logged but does not create a window.
  void show(const std::string& l) override { record("show", l); if (windows.count(l)) windows[l] = true; }
  void hide(const std::string& l) override { record("hide", l); if (windows.count(l)) windows[l] = false; }
  void unminimize(const std::string& l) override { record("unminimize", l); }
  void focus(const std::string& l) override { record("focus", l); }
  // Kept apart from log, so the order of broadcasts relative to window calls is not recorded.
  void broadcast(const std::string& n, const Json& p) override { events.emplace_back(n, p); }

  std::optional<std::string> create_error;
  WindowOptions created;
  // With create_error set, nothing is logged or added. Otherwise the window is visible at once,
  // and created holds the options of the latest one only.
  Result<> create_window(const std::string& l, const WindowOptions& o) override {
    if (create_error) return fail(*create_error);
    record("create", l);
    windows[l] = true;
    created = o;
    return Done{};
  }
  // Only logs: the label stays in windows, so exists still answers true afterwards.
  void close(const std::string& l) override { record("close", l); }
  void minimize(const std::string& l) override { record("minimize", l); }
  bool is_maximized(const std::string&) override { return false; }
  void toggle_maximize(const std::string& l) override { record("toggle-maximize", l); }
  bool is_minimized(const std::string&) override { return false; }
  void set_always_on_top(const std::string& l, bool on) override { record(on ? "on-top" : "not-on-top", l); }
  void set_size(const std::string& l, int w, int h) override {
    // Gives entries such as "size 320x200 main".
    record("size " + std::to_string(w) + "x" + std::to_string(h), l);
  }
  Point outer_position(const std::string&) override { return {10, 20}; }
  void set_position(const std::string& l, Point p) override {
    record("move " + std::to_string(p.x) + "," + std::to_string(p.y), l);
  }
  int scale_factor(const std::string&) override { return 1; }
  std::optional<Monitor> current_monitor(const std::string&) override { return Monitor{{0, 0}, 1600, 1000, 1}; }
  std::vector<Monitor> all_monitors() override { return {Monitor{{0, 0}, 1600, 1000, 1}}; }
  void start_dragging(const std::string& l) override { record("drag", l); }

  // The last save dialog's request; the test answers it through `pending_save`.
  SaveRequest save_request;
  SaveAnswer pending_save;
  // Returns without answering; a second request replaces the first one's stored answer.
  void save_dialog(const std::string& caller, const SaveRequest& r, SaveAnswer answer) override {
    record("save-dialog", caller);
    save_request = r;
    pending_save = std::move(answer);
  }
  bool autostart = false;
  Result<> enable_autostart() override { autostart = true; return Done{}; }
  Result<> disable_autostart() override { autostart = false; return Done{}; }
  bool autostart_enabled() override { return autostart; }

 private:
  // Tests compare these strings exactly, in the form "show main".
  void record(const std::string& what, const std::string& label) { log.push_back(what + " " + label); }
};

}  // namespace kestrin::testing
