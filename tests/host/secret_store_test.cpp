// The credential commands against the desktop's real Secret Service (a private gnome-keyring
// in the test run's own D-Bus session).
#include <gtest/gtest.h>
#include <unistd.h>

#include <glib.h>

#include "export_grants.h"
#include "host_commands.h"
#include "hotkey_registry.h"
#include "secret_store.h"

using namespace kestrin;

namespace {

// Credentials go to the real store; everything else is unused here.
class SecretOnlyPlatform : public Platform {
 public:
  void secret_lookup(const std::string& s, const std::string& a,
                     SecretAnswer<std::optional<std::string>> answer) override {
    secret_store::lookup(s, a, std::move(answer));
  }
  void secret_store(const std::string& s, const std::string& a, const std::string& v, SecretAnswer<> answer) override {
    secret_store::store(s, a, v, std::move(answer));
  }
  void secret_clear(const std::string& s, const std::string& a, SecretAnswer<bool> answer) override {
    secret_store::clear(s, a, std::move(answer));
  }
  Result<> open_uri(const std::string&) override { return fail("unused"); }
  void notify(const std::string&, const std::string&) override {}
  Result<> grab_hotkey(const KeyChord&) override { return fail("unused"); }
  void release_all_hotkeys() override {}
  bool hotkey_grabbed(const KeyChord&) override { return false; }
  void quit(int) override {}
};

// Runs one command and the main loop until it has answered (the store answers asynchronously).
struct Commands {
  SecretOnlyPlatform platform;
  HotkeyRegistry hotkeys{platform};
  ExportGrants grants;
  HostCommands commands{platform, hotkeys, grants};

  Result<Json> run(const char* name, const Json& args) {
    std::optional<Result<Json>> out;
    commands.run(name, args, [&out](Result<Json> r) { out = std::move(r); });
    for (gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC; !out && g_get_monotonic_time() < end;)
      g_main_context_iteration(nullptr, TRUE);
    return out.value_or(fail("no answer within 30 s"));
  }
};

std::string unique_key(const char* name) { return std::string("test-") + name + "-" + std::to_string(getpid()); }

}  // namespace

TEST(SecretStore, CredentialCommandsAgainstTheSecretService) {
  Commands commands;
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
