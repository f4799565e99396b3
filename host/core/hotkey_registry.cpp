/*
 * Walks the fixed hotkey table for every request, parsing each row's key text again and asking the
 * platform about the chord. It keeps no registration state of its own, so status() reflects what
 * the platform reports at that moment.
 */
#include "hotkey_registry.h"

#include "platform.h"

namespace kestrin {

std::vector<HotkeyStatus> HotkeyRegistry::register_all() {
  platform_.release_all_hotkeys();
  std::vector<HotkeyStatus> out;
  for (const auto& row : HOTKEYS) {
    HotkeyStatus s{row.key, false, ""};
    auto chord = parse_key_text(row.key);
    if (!chord) {
      s.reason = "键位无法解析：" + chord.error();
    } else if (auto grabbed = platform_.grab_hotkey(*chord); !grabbed) {
      // A platform error without text gets a general one, so a failed row always carries a reason.
      s.reason = grabbed.error().empty() ? "注册失败" : grabbed.error();
    } else {
      s.ok = true;
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<HotkeyStatus> HotkeyRegistry::status() const {
  std::vector<HotkeyStatus> out;
  for (const auto& row : HOTKEYS) {
    auto chord = parse_key_text(row.key);
    out.push_back({row.key, chord && platform_.hotkey_grabbed(*chord), ""});
  }
  return out;
}

const char* HotkeyRegistry::action_for(const KeyChord& chord) const {
  for (const auto& row : HOTKEYS) {
    if (auto c = parse_key_text(row.key); c && *c == chord) return row.action;
  }
  return nullptr;
}

}  // namespace kestrin
