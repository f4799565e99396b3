#pragma once
// The Linux backend of the core's Platform interface.
#include "platform.h"
#include "x11_hotkeys.h"

namespace kestrin {

class DesktopApp;

class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform(DesktopApp& app, X11Hotkeys::PressHandler on_hotkey) : app_(app), hotkeys_(std::move(on_hotkey)) {}

  SecretOutcome secret_lookup(const std::string& service, const std::string& account) override;
  SecretOutcome secret_store(const std::string& service, const std::string& account,
                             const std::string& secret) override;
  SecretOutcome secret_clear(const std::string& service, const std::string& account) override;
  std::optional<std::string> open_uri(const std::string& url) override;
  void notify(const std::string& title, const std::string& body) override;
  std::optional<std::string> grab_hotkey(const KeyChord& chord) override { return hotkeys_.grab(chord); }
  void release_all_hotkeys() override { hotkeys_.release_all(); }
  bool hotkey_grabbed(const KeyChord& chord) override { return hotkeys_.grabbed(chord); }
  bool window_exists(const std::string& label) override;
  bool window_visible(const std::string& label) override;
  void window_show(const std::string& label) override;
  void window_hide(const std::string& label) override;
  void window_unminimize(const std::string& label) override;
  void window_focus(const std::string& label) override;
  void emit_event(const std::string& name, const Json& payload) override;
  void quit(int code) override;

 private:
  DesktopApp& app_;
  X11Hotkeys hotkeys_;
};

}  // namespace kestrin
