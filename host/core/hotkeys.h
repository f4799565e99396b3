#pragma once
// The global hotkey table, key-text parsing and the registration statuses.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "result.h"

namespace kestrin {

class Platform;

enum Modifier : unsigned { kCtrl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

// A parsed key combination: modifier bits plus one key, named in upper case ("H", "F5", "SPACE").
struct KeyChord {
  unsigned modifiers = 0;
  std::string key;
  bool operator==(const KeyChord&) const = default;
};

struct HotkeyRow {
  const char* key;     // key text as shown and parsed, e.g. "Alt+H"
  const char* action;  // action id
  const char* name;    // name shown to the user
};

inline constexpr std::array<HotkeyRow, 5> HOTKEYS{{
    {"Alt+H", "open-window", "打开窗口"},
    {"Alt+P", "toggle-panel", "呼出便携窗"},
    {"Alt+N", "quick-task", "悬浮添加任务"},
    {"Alt+B", "quick-note", "悬浮笔记"},
    {"Ctrl+M", "toggle-mode", "切换工作模式"},
}};

// Parses key texts such as "Alt+H", "Ctrl+Shift+F5". Modifier names are case-insensitive.
Result<KeyChord> parse_key_text(std::string_view text);

struct HotkeyStatus {
  std::string key;
  bool ok = false;
  std::string reason;
};

Json to_json(const std::vector<HotkeyStatus>& statuses);

}  // namespace kestrin
