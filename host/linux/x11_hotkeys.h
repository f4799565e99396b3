#pragma once
// Global hotkeys as X11 key grabs on the root window.
#include <functional>
#include <string>
#include <vector>

#include "hotkeys.h"

namespace kestrin {

class X11Hotkeys {
 public:
  using PressHandler = std::function<void(const KeyChord&)>;
  explicit X11Hotkeys(PressHandler on_press);
  ~X11Hotkeys();

  Result<> grab(const KeyChord& chord);
  void release_all();
  bool grabbed(const KeyChord& chord) const;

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
