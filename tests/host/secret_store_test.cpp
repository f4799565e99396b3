// The credential commands against the desktop's real Secret Service (a private gnome-keyring
// in the test run's own D-Bus session).
#include <gtest/gtest.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <libsecret/secret.h>

#include "export_grants.h"
#include "host_commands.h"
#include "hotkey_registry.h"
#include "secret_store.h"

using namespace kestrin;

namespace {

// Credentials go to the real store, in the entries of `folder`; everything else is unused here.
class SecretOnlyPlatform : public Platform {
 public:
  explicit SecretOnlyPlatform(secret_store::Folder folder) : folder_(std::move(folder)) {}
  void secret_lookup(const std::string& s, const std::string& a,
                     SecretAnswer<std::optional<std::string>> answer) override {
    secret_store::lookup(folder_, s, a, std::move(answer));
  }
  void secret_store(const std::string& s, const std::string& a, const std::string& v, SecretAnswer<> answer) override {
    secret_store::store(folder_, s, a, v, std::move(answer));
  }
  void secret_clear(const std::string& s, const std::string& a, SecretAnswer<bool> answer) override {
    secret_store::clear(folder_, s, a, std::move(answer));
  }
  Result<> open_uri(const std::string&) override { return fail("unused"); }
  void notify(const std::string&, const std::string&) override {}
  Result<> grab_hotkey(const KeyChord&) override { return fail("unused"); }
  void release_all_hotkeys() override {}
  bool hotkey_grabbed(const KeyChord&) override { return false; }
  void quit(int) override {}

 private:
  secret_store::Folder folder_;
};

// Runs the main loop until `done` holds (the store answers asynchronously).
template <class Done>
void wait_for(Done done) {
  for (gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC; !done() && g_get_monotonic_time() < end;)
    g_main_context_iteration(nullptr, TRUE);
}

// Runs one command and the main loop until it has answered (the store answers asynchronously).
struct Commands {
  SecretOnlyPlatform platform{secret_store::Folder{"/tmp/kestrin-commands-test", false}};
  HotkeyRegistry hotkeys{platform};
  ExportGrants grants;
  HostCommands commands{platform, hotkeys, grants};

  Result<Json> run(const char* name, const Json& args) {
    std::optional<Result<Json>> out;
    commands.run(name, args, [&out](Result<Json> r) { out = std::move(r); });
    wait_for([&out] { return out.has_value(); });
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

namespace {

// One data folder's credential calls, each run to its answer.
struct FolderStore {
  secret_store::Folder folder;
  std::string service = "com.kestrintodo.test-" + std::to_string(getpid());
  std::string account = "cloud-token";

  template <class T, class Start>
  SecretResult<T> run(Start start) {
    std::optional<SecretResult<T>> out;
    start([&out](SecretResult<T> r) { out = std::move(r); });
    wait_for([&out] { return out.has_value(); });
    return out.value_or(fail_with(kestrin::SecretError{false, "no answer within 30 s"}));
  }
  std::optional<std::string> get() {
    auto r = run<std::optional<std::string>>([&](auto a) { secret_store::lookup(folder, service, account, a); });
    EXPECT_TRUE(r) << r.error().description;
    return r ? *r : std::nullopt;
  }
  void set(const std::string& value) {
    auto r = run<Done>([&](auto a) { secret_store::store(folder, service, account, value, a); });
    EXPECT_TRUE(r) << r.error().description;
  }
  bool clear() {
    auto r = run<bool>([&](auto a) { secret_store::clear(folder, service, account, a); });
    EXPECT_TRUE(r) << r.error().description;
    return r && *r;
  }
};

// The entry as earlier versions wrote it: one per installation, no folder attribute.
const SecretSchema kEarlierSchema = {
    "com.kestrintodo.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Adds the entry beside any others (the keyring's own "replace" would overwrite whichever entry
// carries the same service and account, a folder's included).
void write_earlier_entry(const FolderStore& s, const char* secret) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  g_autoptr(SecretCollection) collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << error->message;
  g_autoptr(GHashTable) attributes = secret_attributes_build(&kEarlierSchema, "service", s.service.c_str(), "account",
                                                             s.account.c_str(), nullptr);
  SecretValue* value = secret_value_new(secret, -1, "text/plain");
  g_autoptr(SecretItem) item = secret_item_create_sync(collection, &kEarlierSchema, attributes, "Kestrin待办 cloud-token",
                                                       value, SECRET_ITEM_CREATE_NONE, nullptr, &error);
  secret_value_unref(value);
  ASSERT_NE(item, nullptr) << error->message;
}

int earlier_entries(const FolderStore& s) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GHashTable) attributes = secret_attributes_build(&kEarlierSchema, "service", s.service.c_str(), "account",
                                                             s.account.c_str(), nullptr);
  GList* items = secret_service_search_sync(nullptr, &kEarlierSchema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  int count = 0;
  for (GList* l = items; l; l = l->next) {
    g_autoptr(GHashTable) item_attributes = secret_item_get_attributes(SECRET_ITEM(l->data));
    if (!g_hash_table_contains(item_attributes, "folder")) ++count;
  }
  g_list_free_full(items, g_object_unref);
  return count;
}

}  // namespace

// Two copies of the application with different data folders: each token is its own, and a
// sign-out or address change (a clear) in one leaves the other's.
TEST(SecretStore, EachDataFolderHasItsOwnEntry) {
  FolderStore a{{"/tmp/kestrin-folder-a", false}}, b{{"/tmp/kestrin-folder-b", false}};
  FolderStore home{{"/tmp/kestrin-folder-home", true}};
  a.set("token of X");
  b.set("token of Y");
  home.set("token of Z");
  EXPECT_EQ(a.get(), "token of X");
  EXPECT_EQ(b.get(), "token of Y");
  EXPECT_EQ(home.get(), "token of Z");

  b.set("new token of Y");
  EXPECT_EQ(a.get(), "token of X");
  EXPECT_TRUE(a.clear());
  EXPECT_EQ(a.get(), std::nullopt);
  EXPECT_EQ(b.get(), "new token of Y");
  EXPECT_EQ(home.get(), "token of Z");
  EXPECT_FALSE(a.clear());
  EXPECT_TRUE(home.clear());
  EXPECT_EQ(b.get(), "new token of Y");
  EXPECT_TRUE(b.clear());
}

// An upgrade keeps the default folder signed in; no other folder sees that token, and once taken
// over it cannot come back after a sign-out.
TEST(SecretStore, OnlyTheDefaultFolderTakesOverTheEarlierEntryOnce) {
  FolderStore other{{"/tmp/kestrin-folder-other", false}};
  FolderStore home{{"/tmp/kestrin-folder-home", true}};
  write_earlier_entry(home, "earlier token");

  EXPECT_EQ(other.get(), std::nullopt);
  other.set("other token");
  EXPECT_TRUE(other.clear());
  EXPECT_EQ(earlier_entries(home), 1) << "another folder's calls leave the earlier entry alone";

  EXPECT_EQ(home.get(), "earlier token");
  EXPECT_EQ(earlier_entries(home), 0);
  EXPECT_EQ(home.get(), "earlier token") << "now the default folder's own entry";
  EXPECT_EQ(other.get(), std::nullopt);
  EXPECT_TRUE(home.clear());
  EXPECT_EQ(home.get(), std::nullopt) << "a sign-out does not bring the earlier token back";

  // An earlier entry beside the default folder's own: the own entry wins and the earlier one is
  // dropped, so it cannot surface after the next sign-out.
  home.set("own token");
  write_earlier_entry(home, "stray earlier token");
  EXPECT_EQ(home.get(), "own token");
  EXPECT_EQ(earlier_entries(home), 0);
  EXPECT_TRUE(home.clear());
  EXPECT_EQ(home.get(), std::nullopt);
}

TEST(SecretStore, FolderIsTheCanonicalPathAndKnowsTheDefault) {
  g_autofree gchar* root = g_dir_make_tmp("kestrin-folder-XXXXXX", nullptr);
  ASSERT_NE(root, nullptr);
  std::string real = std::string(root) + "/data", link = std::string(root) + "/link";
  ASSERT_EQ(g_mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  auto by_link = secret_store::folder_of(link + "/", real);
  EXPECT_EQ(by_link.path, real);
  EXPECT_TRUE(by_link.is_default);
  EXPECT_EQ(secret_store::folder_of(real + "/../data", link).path, real);
  EXPECT_FALSE(secret_store::folder_of(real, std::string(root) + "/missing").is_default);
  g_unlink(link.c_str());
  g_rmdir(real.c_str());
  g_rmdir(root);
}
