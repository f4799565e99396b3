#pragma once
// A recording Platform for core tests: windows, hotkey grabs and secrets are plain data.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hotkeys.h"
#include "platform.h"

namespace kestrin::testing {

class FakePlatform : public Platform {
 public:
  // Secrets
  std::map<std::string, std::string> secrets;
  SecretOutcome::Status forced = SecretOutcome::Status::Ok;  // a failure status forces every call to fail
  SecretOutcome secret_lookup(const std::string&, const std::string& account) override {
    if (auto f = forced_failure()) return *f;
    auto it = secrets.find(account);
    if (it == secrets.end()) return {SecretOutcome::Status::NotFound, {}, {}};
    return {SecretOutcome::Status::Ok, it->second, {}};
  }
  SecretOutcome secret_store(const std::string&, const std::string& account, const std::string& s) override {
    if (auto f = forced_failure()) return *f;
    secrets[account] = s;
    return {};
  }
  SecretOutcome secret_clear(const std::string&, const std::string& account) override {
    if (auto f = forced_failure()) return *f;
    return {secrets.erase(account) ? SecretOutcome::Status::Ok : SecretOutcome::Status::NotFound, {}, {}};
  }

  // Links and notifications
  std::vector<std::string> opened;
  std::optional<std::string> open_error;
  std::optional<std::string> open_uri(const std::string& url) override {
    if (open_error) return open_error;
    opened.push_back(url);
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> notifications;
  void notify(const std::string& t, const std::string& b) override { notifications.emplace_back(t, b); }

  // Hotkeys: chords listed in `held_elsewhere` are refused as another program's.
  std::vector<KeyChord> grabbed, held_elsewhere;
  int releases = 0;
  std::optional<std::string> grab_hotkey(const KeyChord& c) override {
    for (const auto& h : held_elsewhere)
      if (h == c) return std::string("held by another program");
    grabbed.push_back(c);
    return std::nullopt;
  }
  void release_all_hotkeys() override { grabbed.clear(); ++releases; }
  bool hotkey_grabbed(const KeyChord& c) override {
    for (const auto& g : grabbed)
      if (g == c) return true;
    return false;
  }

  // Windows: label -> visible; `log` records every window call in order.
  std::map<std::string, bool> windows{{"main", true}};
  std::vector<std::string> log;
  bool window_exists(const std::string& l) override { return windows.count(l) > 0; }
  bool window_visible(const std::string& l) override { return windows.count(l) && windows[l]; }
  void window_show(const std::string& l) override { log.push_back("show " + l); if (windows.count(l)) windows[l] = true; }
  void window_hide(const std::string& l) override { log.push_back("hide " + l); if (windows.count(l)) windows[l] = false; }
  void window_unminimize(const std::string& l) override { log.push_back("unminimize " + l); }
  void window_focus(const std::string& l) override { log.push_back("focus " + l); }

  std::vector<std::pair<std::string, Json>> events;
  void emit_event(const std::string& n, const Json& p) override { events.emplace_back(n, p); }
  std::optional<int> quit_code;
  void quit(int code) override { quit_code = code; }

 private:
  std::optional<SecretOutcome> forced_failure() const {
    if (forced == SecretOutcome::Status::Ok) return std::nullopt;
    return SecretOutcome{forced, {}, "store says no"};
  }
};

}  // namespace kestrin::testing
