#pragma once
// The Linux backend of the core's Platform: libsecret (the entries of this data folder), GIO,
// desktop notifications, global hotkeys (X11 key grabs, or the desktop portal under Wayland) and
// the GTK main loop's end.
#include <memory>

#include "hotkey_backend.h"
#include "platform.h"
#include "secret_store.h"

namespace kestrin {

class LinuxPlatform final : public Platform {
 public:
  // Call after GTK has opened its display: the hotkey backend follows the windowing system.
  // Credentials are those of the data folder `secrets`.
  LinuxPlatform(secret_store::Folder secrets, HotkeyBackend::PressHandler on_hotkey,
                HotkeyBackend::ChangeHandler on_hotkeys_changed);

  void secret_lookup(const std::string& service, const std::string& account,
                     SecretAnswer<std::optional<std::string>> answer) override;
  void secret_store(const std::string& service, const std::string& account, const std::string& secret,
                    SecretAnswer<> answer) override;
  void secret_clear(const std::string& service, const std::string& account, SecretAnswer<bool> answer) override;
  Result<> open_uri(const std::string& url) override;
  void notify(const std::string& title, const std::string& body) override;
  Result<> grab_hotkey(const KeyChord& chord) override { return hotkeys_->grab(chord); }
  void release_all_hotkeys() override { hotkeys_->release_all(); }
  bool hotkey_grabbed(const KeyChord& chord) override { return hotkeys_->grabbed(chord); }
  // Ends the main loop; the process then exits with `code`.
  void quit(int code) override;
  int exit_code() const { return exit_code_; }

 private:
  secret_store::Folder secrets_;
  std::unique_ptr<HotkeyBackend> hotkeys_;
  int exit_code_ = 0;
};

}  // namespace kestrin
