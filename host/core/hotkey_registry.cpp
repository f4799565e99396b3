#include "hotkey_registry.h"

#include "platform.h"

namespace kestrin {

std::vector<HotkeyStatus> HotkeyRegistry::register_all() {
  platform_.release_all_hotkeys();
  std::vector<HotkeyStatus> out;
  for (const auto& row : HOTKEYS) {
    HotkeyStatus s{row.key, false, ""};
    auto parsed = parse_key_text(row.key);
    if (auto* err = std::get_if<ParseError>(&parsed)) {
      s.reason = "键位无法解析：" + err->description;
    } else if (auto refusal = platform_.grab_hotkey(std::get<KeyChord>(parsed))) {
      s.reason = refusal->empty() ? "注册失败" : *refusal;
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
    auto parsed = parse_key_text(row.key);
    auto* chord = std::get_if<KeyChord>(&parsed);
    out.push_back({row.key, chord && platform_.hotkey_grabbed(*chord), ""});
  }
  return out;
}

const char* HotkeyRegistry::action_for(const KeyChord& chord) const {
  for (const auto& row : HOTKEYS) {
    auto parsed = parse_key_text(row.key);
    if (auto* c = std::get_if<KeyChord>(&parsed); c && *c == chord) return row.action;
  }
  return nullptr;
}

}  // namespace kestrin
