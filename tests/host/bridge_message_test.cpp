/*
 * Tests the parser for messages from the page's bridge script, which are a token directly followed
 * by a JSON object. The helpers build such messages around a fixed token, with arguments of chosen
 * depth or size, so each limit can be tested on both sides. The last test covers making a token
 * and putting it into the script text.
 */
#include <gtest/gtest.h>

#include "bridge_message.h"

using namespace kestrin;

namespace {

constexpr std::string_view kToken = "5e1f0c2a";

// Wraps inner in depth array levels: nested(3) is "[[[1]]]".
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Pastes args in as raw text, so a case can pass JSON that is not balanced.
std::string message_with_args(const std::string& args) {
  return std::string(kToken) + R"({"kind":"shell","name":"event.emit","args":)" + args + "}";
}

}  // namespace

TEST(BridgeMessage, ReadsKindNameAndArgs) {
  auto m = parse_bridge_message(std::string(kToken) + R"({"kind":"command","name":"secure_get","args":{"key":"cloud-token"}})",
                                kToken);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->kind, "command");
  EXPECT_EQ(m->name, "secure_get");
  EXPECT_EQ(m->args, Json({{"key", "cloud-token"}}));
  // Left-out args are accepted and read as null.
  EXPECT_TRUE(parse_bridge_message(std::string(kToken) + R"({"kind":"shell","name":"app.version"})", kToken)->args.is_null());
}

TEST(BridgeMessage, RefusesMalformedDeepAndHugeMessages) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string(kToken) + "not json", "参数错误：消息格式无效"},
      {std::string(kToken) + R"({"kind":1,"name":"x"})", "参数错误：消息格式无效"},
      {std::string(kToken) + R"(["command","x"])", "参数错误：消息格式无效"},
      // without the token: not from the bridge script of a top frame
      {R"({"kind":"shell","name":"app.version"})", "拒绝：调用不是来自应用页面的顶层窗口"},
      {"5e1f0c2b" R"({"kind":"shell","name":"app.version"})", "拒绝：调用不是来自应用页面的顶层窗口"},
      {message_with_args(R"({"event":"e","payload":)" + nested(64) + "}"), "参数错误：参数嵌套过深"},
      {message_with_args(nested(200000)), "参数错误：参数嵌套过深"},
      // unbalanced: never closed, so the parser would have recursed on it too
      {message_with_args(std::string(200000, '{')), "参数错误：参数嵌套过深"},
      {message_with_args("\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\""), "参数错误：消息过大"},
  };
  // The failure text is cut to 80 bytes because some cases are hundreds of thousands of bytes
  // long.
  for (const auto& [text, error] : cases) {
    auto m = parse_bridge_message(text, kToken);
    ASSERT_FALSE(m) << text.substr(0, 80);
    EXPECT_EQ(m.error(), error) << text.substr(0, 80);
  }
}

TEST(BridgeMessage, NestingLimitIsExactAndIgnoresBracketsInStrings) {
  // args at 63 further levels inside {"event", "payload"} sit exactly at the limit
  EXPECT_TRUE(parse_bridge_message(message_with_args(R"({"event":"e","payload":)" + nested(63) + "}"), kToken));
  // The escaped quote does not end the string, so the brackets after it are still text and add no
  // depth.
  EXPECT_TRUE(parse_bridge_message(
      message_with_args(R"({"event":"e","payload":")" + std::string(5000, '[') + R"(\"[{"})"), kToken));
  // Here the quote does end the string, so the array counts as a second level and exceeds the
  // limit of 1.
  EXPECT_FALSE(nesting_within(R"({"a":"\\",[]})", 1));  // an escaped backslash, then the string ends
}

TEST(BridgeMessage, TokensAreFreshAndReachTheScript) {
  std::string a = new_bridge_token(), b = new_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(bridge_script_with_token("var token = '@BRIDGE_TOKEN@';", a), "var token = '" + a + "';");
}
