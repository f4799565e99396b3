#include <gtest/gtest.h>

#include "single_instance.h"

using namespace kestrin;

// The request line comes from another process over the instance socket: only known actions and
// plain tokens are taken.
TEST(InstanceRequest, DecodesOnlyKnownActionsAndPlainTokens) {
  struct Case {
    const char* line;
    bool ok;
    const char* action;
    const char* token;
  };
  const Case cases[] = {
      {"show\n", true, "show", ""},
      {"", true, "show", ""},  // what copies without actions send
      {"toggle\n", true, "toggle", ""},
      {"quick-task abc_DEF.123:4+5/6=7-8\n", true, "quick-task", "abc_DEF.123:4+5/6=7-8"},
      {"quit\n", false, "", ""},
      {"toggle tok en\n", false, "", ""},
      {"toggle tok;rm\n", false, "", ""},
      {"float \xe4\xb8\xad\n", false, "", ""},
  };
  for (const auto& c : cases) {
    InstanceRequest r;
    ASSERT_EQ(SingleInstance::decode(c.line, r), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(r.action, c.action) << c.line;
    EXPECT_EQ(r.activation_token, c.token) << c.line;
  }
  InstanceRequest r;
  EXPECT_FALSE(SingleInstance::decode("toggle " + std::string(300, 'a'), r));
}

TEST(InstanceRequest, EncodedRequestsDecodeToThemselves) {
  // A token with characters the line cannot carry loses them rather than breaking the line.
  const std::pair<InstanceRequest, InstanceRequest> cases[] = {
      {{"toggle", ""}, {"toggle", ""}},
      {{"quick-note", "wayland-token_1"}, {"quick-note", "wayland-token_1"}},
      {{"show", "bad token\nquit"}, {"show", "badtokenquit"}},
  };
  for (const auto& [sent, expected] : cases) {
    std::string line = SingleInstance::encode(sent);
    EXPECT_EQ(line.back(), '\n');
    InstanceRequest got;
    ASSERT_TRUE(SingleInstance::decode(line, got)) << line;
    EXPECT_EQ(got.action, expected.action);
    EXPECT_EQ(got.activation_token, expected.activation_token);
  }
}
