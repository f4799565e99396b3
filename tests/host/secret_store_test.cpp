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
  SecretResult<std::optional<std::string>> secret_lookup(const std::string& s, const std::string& a) override {
    return secret_store::lookup(s, a);
  }
  SecretResult<> secret_store(const std::string& s, const std::string& a, const std::string& v) override {
    return secret_store::store(s, a, v);
  }
  SecretResult<bool> secret_clear(const std::string& s, const std::string& a) override {
    return secret_store::clear(s, a);
  }
  Result<> open_uri(const std::string&) override { return fail("unused"); }
  void notify(const std::string&, const std::string&) override {}
  Result<> grab_hotkey(const KeyChord&) override { return fail("unused"); }
  void release_all_hotkeys() override {}
  bool hotkey_grabbed(const KeyChord&) override { return false; }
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
  ASSERT_TRUE(get) << get.error();
  EXPECT_EQ(get.value(), nullptr);

  ASSERT_TRUE(commands.run("secure_set", Json{{"key", key}, {"value", "first"}}));
  auto set = commands.run("secure_set", Json{{"key", key}, {"value", "sëcret 令牌"}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(commands.run("secure_get", Json{{"key", key}}).value(), "sëcret 令牌");

  // Entries of other keys are separate.
  std::string other = unique_key("other");
  EXPECT_EQ(commands.run("secure_get", Json{{"key", other}}).value(), nullptr);

  auto cleared = commands.run("secure_set", Json{{"key", key}, {"value", ""}});
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(cleared.value(), nullptr);
  EXPECT_EQ(commands.run("secure_get", Json{{"key", key}}).value(), nullptr);

  auto del = commands.run("secure_delete", Json{{"key", unique_key("missing")}});
  ASSERT_TRUE(del) << del.error();
  EXPECT_EQ(del.value(), nullptr);
  EXPECT_TRUE(commands.run("secure_set", Json{{"key", unique_key("missing")}, {"value", ""}}));
}
