#pragma once
// The one interface between the platform-independent core and a desktop backend.
// Everything here is called on the event-loop thread.
#include <optional>
#include <string>

#include "json.h"

namespace kestrin {

struct KeyChord;

// Outcome of a credential-store call. `Unreachable` means the store could not be opened at all.
struct SecretOutcome {
  enum class Status { Ok, NotFound, Unreachable, Failed };
  Status status = Status::Ok;
  std::string value;   // the secret, for a successful lookup
  std::string error;   // the store's description of a failure
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Credential store, addressed by (service, account).
  virtual SecretOutcome secret_lookup(const std::string& service, const std::string& account) = 0;
  virtual SecretOutcome secret_store(const std::string& service, const std::string& account,
                                     const std::string& secret) = 0;
  virtual SecretOutcome secret_clear(const std::string& service, const std::string& account) = 0;

  // Hands the URL, as one argument, to the desktop's default handler. Returns an error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& url) = 0;
  virtual void notify(const std::string& title, const std::string& body) = 0;

  // Global hotkeys. `grab` returns an error text when the desktop refuses the combination.
  virtual std::optional<std::string> grab_hotkey(const KeyChord& chord) = 0;
  virtual void release_all_hotkeys() = 0;
  virtual bool hotkey_grabbed(const KeyChord& chord) = 0;

  // Windows by label ("main", "ball", "panel"). Failures are ignored by the callers.
  virtual bool window_exists(const std::string& label) = 0;
  virtual bool window_visible(const std::string& label) = 0;
  virtual void window_show(const std::string& label) = 0;
  virtual void window_hide(const std::string& label) = 0;
  virtual void window_unminimize(const std::string& label) = 0;
  virtual void window_focus(const std::string& label) = 0;

  // Delivers a host event to every listening page of every window.
  virtual void emit_event(const std::string& name, const Json& payload) = 0;

  virtual void quit(int code) = 0;
};

}  // namespace kestrin
