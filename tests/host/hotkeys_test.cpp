/*
 * Checks how key texts become chords, how the registry grabs those chords and maps them back to
 * action ids, and how the controller turns an action or tray choice into window calls and page
 * events. Fakes stand in for the platform and the shell and record what they were asked to do.
 * Each test builds its own fakes, so a recorded log holds that test's calls only, in order from
 * its first step.
 */
#include <gtest/gtest.h>

#include "app_controller.h"
#include "fake_platform.h"
#include "hotkey_registry.h"

using namespace kestrin;
using kestrin::testing::FakePlatform;
using kestrin::testing::FakeShell;

TEST(Hotkeys, ParsesKeyTexts) {
  // Lower-case modifiers are accepted and the key name comes out in upper case: "ctrl+shift+f5"
  // gives kCtrl | kShift with "F5". A bare key such as F12 has modifier mask 0.
  const std::tuple<const char*, unsigned, const char*> good[] = {
      {"Alt+H", kAlt, "H"},          {"Ctrl+M", kCtrl, "M"},        {"ctrl+shift+f5", kCtrl | kShift, "F5"},
      {"Super+Space", kSuper, "SPACE"}, {"Alt+1", kAlt, "1"},       {"F12", 0, "F12"},
      {"Control+Alt+Delete", kCtrl | kAlt, "DELETE"},
  };
  for (const auto& [text, mods, key] : good) {
    auto r = parse_key_text(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(*r, (KeyChord{mods, key})) << text;
  }
  const char* bad[] = {"", "Alt+", "+H", "Alt", "Alt++H", "Hyper+H", "Alt+Alt+H", "Alt+HH", "Alt+F25", "Alt+é"};
  for (const char* text : bad) {
    auto r = parse_key_text(text);
    ASSERT_FALSE(r) << text;
    EXPECT_FALSE(r.error().empty()) << text;
  }
  for (const auto& row : HOTKEYS) EXPECT_TRUE(parse_key_text(row.key)) << row.key;
}

TEST(Hotkeys, RegistrationReleasesFirstAndMapsChordsToActions) {
  FakePlatform p;
  HotkeyRegistry r(p);
  auto statuses = r.register_all();
  EXPECT_EQ(p.releases, 1);
  EXPECT_EQ(p.grabbed.size(), 5u);
  // Registering again releases once more and ends with the same 5 chords, so repeated calls do not
  // pile up grabs.
  r.register_all();
  EXPECT_EQ(p.releases, 2);
  EXPECT_EQ(p.grabbed.size(), 5u);
  EXPECT_STREQ(r.action_for({kCtrl, "M"}), "toggle-mode");
  EXPECT_STREQ(r.action_for({kAlt, "P"}), "toggle-panel");
  EXPECT_EQ(r.action_for({kAlt, "Q"}), nullptr);
}

TEST(AppController, MainWindowToggle) {
  FakePlatform platform;
  FakeShell p;
  AppController c(p, platform);
  c.toggle_main_window();  // visible (possibly minimised): hide
  EXPECT_EQ(p.log, (std::vector<std::string>{"hide main"}));
  c.toggle_main_window();
  // The log is cumulative, so the earlier hide stays in the expected list.
  EXPECT_EQ(p.log, (std::vector<std::string>{"hide main", "show main", "unminimize main", "focus main"}));
}

TEST(AppController, HotkeyActions) {
  FakePlatform platform;
  FakeShell p;
  AppController c(p, platform);
  c.on_hotkey("toggle-panel");  // no ball window: bring the main window forward
  EXPECT_EQ(p.log, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  // Once the ball window exists, the same action emits an event instead of raising the main
  // window.
  p.windows["ball"] = true;
  c.on_hotkey("toggle-panel");
  ASSERT_EQ(p.events.size(), 1u);
  EXPECT_EQ(p.events[0].first, "ks:ball-panel-toggle");
  EXPECT_TRUE(p.events[0].second.is_null());
  for (const char* id : {"quick-task", "quick-note", "toggle-mode"}) c.on_hotkey(id);
  ASSERT_EQ(p.events.size(), 4u);
  EXPECT_EQ(p.events[1], (std::pair<std::string, Json>{"ks:hotkey", "quick-task"}));
  EXPECT_EQ(p.events[3], (std::pair<std::string, Json>{"ks:hotkey", "toggle-mode"}));
}

TEST(AppController, TrayMenu) {
  FakePlatform platform;
  FakeShell p;
  AppController c(p, platform);
  c.on_tray_menu("show");
  EXPECT_FALSE(p.windows["main"]);  // "显示主窗口" hides an already visible window
  EXPECT_FALSE(platform.quit_code);
  c.on_tray_menu("quit");
  EXPECT_EQ(platform.quit_code, 0);
}
