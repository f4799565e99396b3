#pragma once
// What the core needs from the desktop besides windows: credential store, links, notifications,
// global hotkeys and ending the application. Everything here is called on the event-loop thread.
#include <functional>
#include <optional>
#include <string>

#include "result.h"

namespace kestrin {

struct KeyChord;

// A credential-store failure. `unreachable`: the store could not be opened at all.
struct SecretError {
  bool unreachable = false;
  std::string description;
};
template <class T = Done>
using SecretResult = Result<T, SecretError>;
// Runs once, on the event-loop thread, when the credential store has answered.
template <class T = Done>
using SecretAnswer = std::function<void(SecretResult<T>)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Credential store, addressed by (service, account) within this data folder: copies running with
  // other data folders have entries of their own. The store may take long (a paused or
  // prompting keyring), so each call answers later and the event loop keeps running meanwhile.
  // A lookup without an entry gives nothing; `secret_clear` gives whether an entry was there.
  virtual void secret_lookup(const std::string& service, const std::string& account,
                             SecretAnswer<std::optional<std::string>> answer) = 0;
  virtual void secret_store(const std::string& service, const std::string& account, const std::string& secret,
                            SecretAnswer<> answer) = 0;
  virtual void secret_clear(const std::string& service, const std::string& account, SecretAnswer<bool> answer) = 0;

  // Hands the URL, as one argument, to the desktop's default handler.
  virtual Result<> open_uri(const std::string& url) = 0;
  // Never waits for the notification service.
  virtual void notify(const std::string& title, const std::string& body) = 0;

  // Global hotkeys. `grab_hotkey` fails when the desktop refuses the combination.
  virtual Result<> grab_hotkey(const KeyChord& chord) = 0;
  virtual void release_all_hotkeys() = 0;
  virtual bool hotkey_grabbed(const KeyChord& chord) = 0;

  virtual void quit(int code) = 0;
};

}  // namespace kestrin
