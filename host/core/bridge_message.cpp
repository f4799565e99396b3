/*
 * Turns posted text into a BridgeMessage by testing size, nesting, token prefix and JSON shape in
 * that order, so the recursive work of parsing starts only on bounded text that carries the token.
 */
#include "bridge_message.h"

#include <cstdio>
#include <random>

namespace kestrin {

// One pass with a counter and no recursion. The caller's text still has its token in front, whose
// hex digits hold no quote or bracket and so leave the count alone.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') --depth;
  }
  return true;
}

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view token) {
  if (text.size() > kMaxBridgeMessageBytes) return fail("参数错误：消息过大");
  // The message object itself is one level above the arguments.
  if (!nesting_within(text, kMaxBridgeNesting + 1)) return fail("参数错误：参数嵌套过深");
  // Every text starts with an empty string, so an empty token has to be refused separately.
  if (token.empty() || !text.starts_with(token)) return fail("拒绝：调用不是来自应用页面的顶层窗口");
  text.remove_prefix(token.size());
  // With exceptions off, malformed text yields a discarded value; is_object is then false and the
  // format error below is returned.
  Json m = Json::parse(text, nullptr, false);
  auto text_member = [&](const char* key) { return m.is_object() && m.contains(key) && m[key].is_string(); };
  if (!text_member("kind") || !text_member("name")) return fail("参数错误：消息格式无效");
  BridgeMessage message{m["kind"].get<std::string>(), m["name"].get<std::string>(), Json(nullptr)};
  if (m.contains("args")) message.args = std::move(m["args"]);
  return message;
}

std::string new_bridge_token() {
  std::random_device random;  // the kernel's generator
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Eight hex digits and the closing NUL; four parts make 32 characters.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

std::string bridge_script_with_token(std::string_view script, std::string_view token) {
  constexpr std::string_view kPlaceholder = "@BRIDGE_TOKEN@";
  std::string out(script);
  if (auto at = out.find(kPlaceholder); at != std::string::npos) out.replace(at, kPlaceholder.size(), token);
  return out;
}

}  // namespace kestrin
