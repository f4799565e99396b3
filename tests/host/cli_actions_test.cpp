#include <gtest/gtest.h>

#include "app_controller.h"
#include "cli_actions.h"
#include "fake_platform.h"

using namespace kestrin;
using kestrin::testing::FakePlatform;
using kestrin::testing::FakeShell;

// Each command-line action does what its hotkey does; the ones that go to the main page bring
// the window forward first.
TEST(CliActions, RunWhatTheirHotkeyRuns) {
  const std::vector<std::string> kShowMain = {"show main", "unminimize main", "focus main"};
  struct Case {
    const char* option;
    bool main_visible;
    std::vector<std::string> log;
    std::optional<std::string> hotkey_event;
  };
  const Case cases[] = {
      {"--toggle", true, {"hide main"}, std::nullopt},
      {"--toggle", false, kShowMain, std::nullopt},
      {"--show", true, kShowMain, std::nullopt},
      {"--quick-task", false, kShowMain, "quick-task"},
      {"--quick-note", false, kShowMain, "quick-note"},
      {"--float", true, {}, "toggle-mode"},
      {"--panel", false, kShowMain, std::nullopt},  // no ball window: Alt+P shows the main window
  };
  for (const auto& c : cases) {
    const CliAction* action = cli_action_for_option(c.option);
    ASSERT_NE(action, nullptr) << c.option;
    FakePlatform platform;
    FakeShell shell;
    shell.windows["main"] = c.main_visible;
    AppController(shell, platform).on_cli_action(action->name);
    EXPECT_EQ(shell.log, c.log) << c.option;
    if (c.hotkey_event) {
      ASSERT_EQ(shell.events.size(), 1u) << c.option;
      EXPECT_EQ(shell.events[0], (std::pair<std::string, Json>{"ks:hotkey", *c.hotkey_event}));
    } else {
      EXPECT_TRUE(shell.events.empty()) << c.option;
    }
  }
  EXPECT_EQ(cli_action_for_option("--quit"), nullptr);
  FakePlatform platform;
  FakeShell shell;
  AppController(shell, platform).on_cli_action("quit");  // not an action: nothing happens
  EXPECT_TRUE(shell.log.empty());
  EXPECT_FALSE(platform.quit_code);
}
