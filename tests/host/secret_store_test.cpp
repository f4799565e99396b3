// The credential commands against the desktop's real Secret Service (a private gnome-keyring
// in the test run's own D-Bus session).
#include <gtest/gtest.h>
#include <unistd.h>

#include "host_commands.h"
#include "hotkey_registry.h"
#include "secret_store.h"

using namespace kestrin;

namespace {

// Credentials go to the real store; everything else is unused here.
class SecretOnlyPlatform : public Platform {
 public:
  SecretOutcome secret_lookup(const std::string& s, const std::string& a) override { return secret_store::lookup(s, a); }
  SecretOutcome secret_store(const std::string& s, const std::string& a, const std::string& v) override {
    return secret_store::store(s, a, v);
  }
  SecretOutcome secret_clear(const std::string& s, const std::string& a) override { return secret_store::clear(s, a); }
  std::optional<std::string> open_uri(const std::string&) override { return "unused"; }
  void notify(const std::string&, const std::string&) override {}
  std::optional<std::string> grab_hotkey(const KeyChord&) override { return "unused"; }
  void release_all_hotkeys() override {}
  bool hotkey_grabbed(const KeyChord&) override { return false; }
  bool window_exists(const std::string&) override { return false; }
  bool window_visible(const std::string&) override { return false; }
  void window_show(const std::string&) override {}
  void window_hide(const std::string&) override {}
  void window_unminimize(const std::string&) override {}
  void window_focus(const std::string&) override {}
  void emit_event(const std::string&, const Json&) override {}
  void quit(int) override {}
};

std::string unique_key(const char* name) { return std::string("test-") + name + "-" + std::to_string(getpid()); }

}  // namespace

TEST(SecretStore, CredentialCommandsAgainstTheSecretService) {
  SecretOnlyPlatform platform;
  HotkeyRegistry hotkeys(platform);
  HostCommands commands(platform, hotkeys);
  std::string key = unique_key("cloud-token");

  auto get = commands.run("secure_get", Json{{"key", key}});
  ASSERT_TRUE(get.ok) << get.error;
  EXPECT_EQ(get.value, nullptr);

  ASSERT_TRUE(commands.run("secure_set", Json{{"key", key}, {"value", "first"}}).ok);
  auto set = commands.run("secure_set", Json{{"key", key}, {"value", "sëcret 令牌"}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(commands.run("secure_get", Json{{"key", key}}).value, "sëcret 令牌");

  // Entries of other keys are separate.
  std::string other = unique_key("other");
  EXPECT_EQ(commands.run("secure_get", Json{{"key", other}}).value, nullptr);

  auto cleared = commands.run("secure_set", Json{{"key", key}, {"value", ""}});
  ASSERT_TRUE(cleared.ok) << cleared.error;
  EXPECT_EQ(cleared.value, nullptr);
  EXPECT_EQ(commands.run("secure_get", Json{{"key", key}}).value, nullptr);

  auto del = commands.run("secure_delete", Json{{"key", unique_key("missing")}});
  ASSERT_TRUE(del.ok) << del.error;
  EXPECT_EQ(del.value, nullptr);
  EXPECT_TRUE(commands.run("secure_set", Json{{"key", unique_key("missing")}, {"value", ""}}).ok);
}
