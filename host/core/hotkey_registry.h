#pragma once
// Registers the global hotkeys of HOTKEYS with the platform and reports their statuses.
#include <vector>

#include "hotkeys.h"

namespace kestrin {

class HotkeyRegistry {
 public:
  explicit HotkeyRegistry(Platform& platform) : platform_(platform) {}

  // Releases every hotkey this application holds, then registers each row in order.
  std::vector<HotkeyStatus> register_all();
  // What is registered now; `reason` is always empty here.
  std::vector<HotkeyStatus> status() const;
  // The action id bound to a chord, or nullptr.
  const char* action_for(const KeyChord& chord) const;

 private:
  Platform& platform_;
};

}  // namespace kestrin
