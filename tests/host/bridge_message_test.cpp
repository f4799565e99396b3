#include <gtest/gtest.h>

#include "bridge_message.h"

using namespace kestrin;

namespace {

std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string message_with_args(const std::string& args) {
  return R"({"kind":"shell","name":"event.emit","args":)" + args + "}";
}

}  // namespace

TEST(BridgeMessage, ReadsKindNameAndArgs) {
  auto m = parse_bridge_message(R"({"kind":"command","name":"secure_get","args":{"key":"cloud-token"}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->kind, "command");
  EXPECT_EQ(m->name, "secure_get");
  EXPECT_EQ(m->args, Json({{"key", "cloud-token"}}));
  EXPECT_TRUE(parse_bridge_message(R"({"kind":"shell","name":"app.version"})")->args.is_null());
}

TEST(BridgeMessage, RefusesMalformedDeepAndHugeMessages) {
  const std::pair<std::string, const char*> cases[] = {
      {"not json", "参数错误：消息格式无效"},
      {R"({"kind":1,"name":"x"})", "参数错误：消息格式无效"},
      {R"(["command","x"])", "参数错误：消息格式无效"},
      {message_with_args(R"({"event":"e","payload":)" + nested(64) + "}"), "参数错误：参数嵌套过深"},
      {message_with_args(nested(200000)), "参数错误：参数嵌套过深"},
      // unbalanced: never closed, so the parser would have recursed on it too
      {message_with_args(std::string(200000, '{')), "参数错误：参数嵌套过深"},
      {message_with_args("\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\""), "参数错误：消息过大"},
  };
  for (const auto& [text, error] : cases) {
    auto m = parse_bridge_message(text);
    ASSERT_FALSE(m) << text.substr(0, 80);
    EXPECT_EQ(m.error(), error) << text.substr(0, 80);
  }
}

TEST(BridgeMessage, NestingLimitIsExactAndIgnoresBracketsInStrings) {
  // args at 63 further levels inside {"event", "payload"} sit exactly at the limit
  EXPECT_TRUE(parse_bridge_message(message_with_args(R"({"event":"e","payload":)" + nested(63) + "}")));
  EXPECT_TRUE(parse_bridge_message(message_with_args(R"({"event":"e","payload":")" + std::string(5000, '[') +
                                                     R"(\"[{"})")));
  EXPECT_FALSE(nesting_within(R"({"a":"\\",[]})", 1));  // an escaped backslash, then the string ends
}
