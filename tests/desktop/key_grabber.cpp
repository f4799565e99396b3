// Helper of the desktop tests: another program that holds one global key combination.
// Usage: test_key_grabber KEYSYM [alt|ctrl]... ; prints "ready" once the grab is held and
// keeps it until it is ended.
#include <X11/Xlib.h>

#include <initializer_list>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 1;
  unsigned mask = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "alt") == 0) mask |= Mod1Mask;
    if (std::strcmp(argv[i], "ctrl") == 0) mask |= ControlMask;
  }
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(argv[1]));
  if (!code) return 1;
  for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
    XGrabKey(dpy, code, mask | lock, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  std::puts("ready");
  std::fflush(stdout);
  for (;;) pause();
}
