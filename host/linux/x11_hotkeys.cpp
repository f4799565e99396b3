/*
 * Turns key chords into X11 key grabs on the root window and reports presses to a handler. grab()
 * translates a chord into a keycode and modifier mask, asks the server for it and remembers it in
 * grabs_; filter() looks each key press up in that list. The event filter is installed with the
 * first usable chord and stays until the destructor removes it.
 */
#include "x11_hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include "display_kind.h"

namespace kestrin {
namespace {

// NumLock and CapsLock must not stop a hotkey, so each grab is made for every lock combination.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Alt and Super are taken to be Mod1 and Mod4, the usual X layout. Ctrl with Alt gives 4 | 8 = 12.
unsigned x_mask(unsigned modifiers) {
  unsigned m = 0;
  if (modifiers & kCtrl) m |= ControlMask;
  if (modifiers & kAlt) m |= Mod1Mask;
  if (modifiers & kShift) m |= ShiftMask;
  if (modifiers & kSuper) m |= Mod4Mask;
  return m;
}

// XStringToKeysym is case-sensitive, so PAGEUP must become Prior and K becomes k. An unknown name
// passes through unchanged and makes grab() fail at the keysym lookup.
std::string keysym_name(const std::string& key) {
  static const std::pair<const char*, const char*> names[] = {
      {"SPACE", "space"},   {"TAB", "Tab"},          {"ENTER", "Return"},  {"RETURN", "Return"},
      {"ESCAPE", "Escape"}, {"ESC", "Escape"},       {"BACKSPACE", "BackSpace"}, {"DELETE", "Delete"},
      {"INSERT", "Insert"}, {"HOME", "Home"},        {"END", "End"},       {"PAGEUP", "Prior"},
      {"PAGEDOWN", "Next"}, {"UP", "Up"},            {"DOWN", "Down"},     {"LEFT", "Left"},
      {"RIGHT", "Right"}};
  for (const auto& [k, sym] : names)
    if (key == k) return sym;
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return std::string(1, char(key[0] - 'A' + 'a'));
  return key;  // digits and F1..F24 are their own keysym names
}

Display* x_display() {
  return on_x11() ? GDK_DISPLAY_XDISPLAY(gdk_display_get_default()) : nullptr;
}

}  // namespace

X11Hotkeys::X11Hotkeys(PressHandler on_press) : on_press_(std::move(on_press)) {}

X11Hotkeys::~X11Hotkeys() {
  release_all();
  // Removal needs the same function and data pointer as the installation; a filter left behind
  // would be called with a dead object.
  if (filtering_) gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11Hotkeys::filter), this);
}

Result<> X11Hotkeys::grab(const KeyChord& chord) {
  Display* dpy = x_display();
  if (!dpy) return fail("当前桌面不支持全局热键");
  KeySym sym = XStringToKeysym(keysym_name(chord.key).c_str());
  int code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
  if (!code) return fail("键盘上没有这个键");
  if (!filtering_) {
    gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11Hotkeys::filter), this);
    filtering_ = true;
  }
  Grab g{chord, code, x_mask(chord.modifiers)};
  Window root = DefaultRootWindow(dpy);
  GdkDisplay* gdk_dpy = gdk_display_get_default();
  // A refused grab arrives as an asynchronous X error, which would end the program without the
  // trap. XSync waits until the server has answered all four requests, so the error is known at
  // the pop.
  gdk_x11_display_error_trap_push(gdk_dpy);
  for (unsigned lock : kLockVariants) XGrabKey(dpy, code, g.mask | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  int error = gdk_x11_display_error_trap_pop(gdk_dpy);
  if (error) {
    // Some lock variants may have been granted before another was refused, so all of them are
    // given back.
    ungrab(g);
    return fail(error == BadAccess ? "该组合键已被其他程序占用" : "注册被系统拒绝");
  }
  grabs_.push_back(g);
  return Done{};
}

void X11Hotkeys::ungrab(const Grab& g) {
  Display* dpy = x_display();
  if (!dpy) return;
  GdkDisplay* gdk_dpy = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_dpy);
  for (unsigned lock : kLockVariants) XUngrabKey(dpy, g.keycode, g.mask | lock, DefaultRootWindow(dpy));
  XSync(dpy, False);
  gdk_x11_display_error_trap_pop_ignored(gdk_dpy);
}

void X11Hotkeys::release_all() {
  for (const auto& g : grabs_) ungrab(g);
  grabs_.clear();
}

bool X11Hotkeys::grabbed(const KeyChord& chord) const {
  for (const auto& g : grabs_)
    if (g.chord == chord) return true;
  return false;
}

int X11Hotkeys::filter(void* xevent, void*, void* data) {
  auto* self = static_cast<X11Hotkeys*>(data);
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress) return GDK_FILTER_CONTINUE;  // releases are ignored
  // With NumLock on, Ctrl+Alt arrives as 4 | 8 | 16 = 28 and is reduced to 12, matching the stored
  // mask. An added Shift makes 13 and does not match.
  unsigned state = ev->xkey.state & ~(LockMask | Mod2Mask);
  for (const auto& g : self->grabs_) {
    if (static_cast<int>(ev->xkey.keycode) == g.keycode && state == g.mask) {
      KeyChord chord = g.chord;  // the handler may re-register and change grabs_
      self->on_press_(chord);
      // Returning at once also keeps the loop from walking grabs_ after the handler may have
      // changed it.
      return GDK_FILTER_REMOVE;
    }
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace kestrin
