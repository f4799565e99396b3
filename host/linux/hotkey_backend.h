#pragma once
// A way of holding global hotkeys: X11 key grabs, or the desktop portal's global shortcuts.
#include <functional>

#include "hotkeys.h"

namespace kestrin {

class HotkeyBackend {
 public:
  using PressHandler = std::function<void(const KeyChord&)>;
  // Called when registrations change without a call from here (the desktop answered later).
  using ChangeHandler = std::function<void()>;
  virtual ~HotkeyBackend() = default;

  // Fails, with the reason, when the chord is not (or not yet) registered.
  virtual Result<> grab(const KeyChord& chord) = 0;
  virtual void release_all() = 0;
  // True only for a chord whose press reaches this application.
  virtual bool grabbed(const KeyChord& chord) const = 0;
};

}  // namespace kestrin
