/*
 * Turns key texts into chords by splitting at plus signs, where every token but the last must be a
 * modifier and the last must be a key. Tokens are upper-cased first, so all name comparisons use
 * upper case. Registration statuses are also converted to JSON here.
 */
#include "hotkeys.h"

#include <algorithm>
#include <cctype>

namespace kestrin {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters because toupper is undefined for negative char values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

unsigned modifier_bit(const std::string& name) {
  if (name == "CTRL" || name == "CONTROL") return kCtrl;
  if (name == "ALT" || name == "OPTION") return kAlt;
  if (name == "SHIFT") return kShift;
  if (name == "SUPER" || name == "META" || name == "WIN" || name == "CMD" || name == "COMMAND") return kSuper;
  return 0;
}

bool is_function_key(const std::string& k) {
  if (k.size() < 2 || k.size() > 3 || k[0] != 'F') return false;
  if (!std::all_of(k.begin() + 1, k.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  // The length check above leaves at most two digits, so stoi cannot overflow. "F24" passes and
  // "F25" does not.
  int n = std::stoi(k.substr(1));
  return n >= 1 && n <= 24;
}

bool is_named_key(const std::string& k) {
  static const char* names[] = {"SPACE", "TAB", "ENTER", "RETURN", "ESCAPE", "ESC", "BACKSPACE", "DELETE",
                                "INSERT", "HOME", "END", "PAGEUP", "PAGEDOWN", "UP", "DOWN", "LEFT", "RIGHT"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return k == n; });
}

bool is_key(const std::string& k) {
  if (k.size() == 1) return std::isalnum(static_cast<unsigned char>(k[0])) != 0;
  return is_function_key(k) || is_named_key(k);
}

}  // namespace

Result<KeyChord> parse_key_text(std::string_view text) {
  if (text.empty()) return fail("键位为空");
  KeyChord chord;
  size_t start = 0;
  // For "Ctrl+Shift+F5" the passes see CTRL (bit 1), SHIFT (bit 4) and F5, giving modifiers 5 and
  // key "F5".
  while (true) {
    size_t plus = text.find('+', start);
    std::string token = upper(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    bool last = plus == std::string_view::npos;
    // Catches "Alt+" and "Alt++H" as well as a leading plus.
    if (token.empty()) return fail("键位中有空的部分");
    if (!last) {
      unsigned bit = modifier_bit(token);
      if (!bit) return fail("未知的修饰键 " + token);
      // Aliases share a bit, so "Ctrl+Control+H" counts as a repeated modifier.
      if (chord.modifiers & bit) return fail("修饰键重复 " + token);
      chord.modifiers |= bit;
      start = plus + 1;
      continue;
    }
    // A text such as "Ctrl+Alt" ends in a modifier and so has no main key.
    if (modifier_bit(token)) return fail("缺少主键");
    if (!is_key(token)) return fail("未知的按键 " + token);
    chord.key = token;
    return chord;
  }
}

Json to_json(const std::vector<HotkeyStatus>& statuses) {
  Json out = Json::array();
  for (const auto& s : statuses) out.push_back(Json{{"key", s.key}, {"ok", s.ok}, {"reason", s.reason}});
  return out;
}

}  // namespace kestrin
