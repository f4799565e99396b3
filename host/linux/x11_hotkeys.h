#pragma once
// Global hotkeys as X11 key grabs on the root window (X11 sessions only).
#include <functional>
#include <string>
#include <vector>

#include "hotkey_backend.h"

namespace kestrin {

class X11Hotkeys final : public HotkeyBackend {
 public:
  explicit X11Hotkeys(PressHandler on_press);
  ~X11Hotkeys() override;

  Result<> grab(const KeyChord& chord) override;
  void release_all() override;
  bool grabbed(const KeyChord& chord) const override;

 private:
  struct Grab {
    KeyChord chord;
    int keycode;
    unsigned mask;
  };
  static int filter(void* xevent, void* gdk_event, void* self);  // GdkFilterFunc
  void ungrab(const Grab& g);

  PressHandler on_press_;
  std::vector<Grab> grabs_;
  bool filtering_ = false;
};

}  // namespace kestrin
