/*
 * Reads, writes and removes credentials in the Secret Service through a chain of libsecret
 * callbacks. The public functions pack their arguments into one shared Call, begin() opens the
 * service, and the matching run_ function then works on the entry that carries the folder
 * attribute. In the default folder a successful run goes on to entries without that attribute,
 * moving or deleting them before the caller gets its answer. The callbacks keep the Call alive
 * through their captures, so nothing here waits or blocks.
 */
#include "secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace kestrin::secret_store {
namespace {

// Shared by the schema, the attribute tables and the test in find_old_entries. Entries already
// stored under this name would no longer match if it changed.
constexpr const char* kFolderAttribute = "folder";

// DONT_MATCH_NAME leaves the schema name out of searches, so entries are matched by their
// attributes alone. The null name ends the attribute list.
const SecretSchema kSchema = {
    "com.kestrintodo.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {kFolderAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// `unreachable` is true only when begin() cannot open the service; failures of later calls pass
// false. `error` may be null and then gives a fixed text.
SecretError error_of(bool unreachable, const GError* error) {
  return SecretError{unreachable, error ? error->message : "未知错误"};
}

// libsecret answers through C callbacks; each carries the step that continues the call.
using Step = std::function<void(GObject*, GAsyncResult*)>;
// The step goes to the heap because a C callback carries a single pointer. resume() takes
// ownership of it, so the two must be passed together or the step leaks.
gpointer then(Step step) { return new Step(std::move(step)); }
// Runs the step once, then frees it with everything it captured. A step that starts another call
// hands that call a Step of its own.
void resume(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Step> step(static_cast<Step*>(data));
  (*step)(source, result);
}

using ItemRef = std::shared_ptr<SecretItem>;
// Takes over the reference it is given without adding one, so the caller must own it and must not
// release it again.
ItemRef hold(SecretItem* item) { return ItemRef(item, g_object_unref); }

// One credential call in flight: its address, the opened service and its answer.
template <class T>
struct Call {
  Folder folder;
  std::string service, account, secret;
  SecretAnswer<T> answer;
  // Null until begin() has opened the service; this Call owns the reference.
  SecretService* store = nullptr;
  ~Call() { g_clear_object(&store); }

  GHashTable* attributes() const {
    return secret_attributes_build(&kSchema, "service", service.c_str(), "account", account.c_str(),
                                   kFolderAttribute, folder.path.c_str(), nullptr);
  }
  // What an earlier version's entry carried; a search with it also finds every folder's entry.
  GHashTable* attributes_without_folder() const {
    return secret_attributes_build(&kSchema, "service", service.c_str(), "account", account.c_str(), nullptr);
  }
};
template <class T>
using CallPtr = std::shared_ptr<Call<T>>;

// Opens the Secret Service first, so that an unreachable store is told apart from a failed call.
template <class T>
void begin(CallPtr<T> call, void (*run)(CallPtr<T>)) {
  // OPEN_SESSION also sets up the session that secrets travel through, so a failure there counts
  // as an unreachable store instead of surfacing in the first real call.
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, resume, then([call, run](GObject*, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    call->store = secret_service_get_finish(result, &error);
    if (!call->store) return call->answer(fail_with(error_of(true, error)));
    // Must come before run(), whose calls on this proxy are to use this limit in place of the
    // D-Bus default.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(call->store), kReplyTimeoutMs);
    run(call);
  }));
}

// The entries of an earlier version for the call's (service, account), and the secret of the
// most recently changed one.
struct OldEntries {
  std::vector<ItemRef> items;
  std::optional<std::string> secret;
};

template <class T>
void find_old_entries(CallPtr<T> call, std::function<void(SecretResult<OldEntries>)> next) {
  g_autoptr(GHashTable) attributes = call->attributes_without_folder();
  // ALL returns every match instead of just one, UNLOCK may prompt the user, and LOAD_SECRETS
  // brings the secrets along so that the loop below needs no further calls.
  auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  secret_service_search(call->store, &kSchema, attributes, flags, nullptr, resume,
                        then([call, next](GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    GList* found = secret_service_search_finish(SECRET_SERVICE(source), result, &error);
    if (error) return next(fail_with(error_of(false, error)));
    OldEntries old;
    guint64 newest = 0;
    for (GList* l = found; l; l = l->next) {
      ItemRef item = hold(SECRET_ITEM(l->data));  // takes the list's reference
      g_autoptr(GHashTable) attributes = secret_item_get_attributes(item.get());
      // The search also matches entries that have a folder, this call's own among them. Without
      // this test delete_items would remove credentials still in use, here and in other folders.
      if (g_hash_table_contains(attributes, kFolderAttribute)) continue;
      old.items.push_back(item);
      SecretValue* value = secret_item_get_secret(item.get());
      const gchar* text = value ? secret_value_get_text(value) : nullptr;
      // With change times 100, 300 and 200, the first is taken because nothing is held yet, the
      // second replaces it, and the third fails 200 >= 300. On a tie the later one in the list
      // wins.
      if (text && *text && (!old.secret || secret_item_get_modified(item.get()) >= newest)) {
        old.secret = text;
        newest = secret_item_get_modified(item.get());
      }
      if (value) secret_value_unref(value);  // wipes the secret's memory
    }
    // Frees only the list cells; the references to the items now belong to the ItemRefs.
    g_list_free(found);
    next(std::move(old));
  }));
}

// Deletes the items one after another; a failure leaves that item and goes on.
void delete_items(std::vector<ItemRef> items, std::size_t from, std::function<void()> done) {
  // Ends the chain. For an empty list `done` runs at once, before delete_items returns.
  if (from >= items.size()) return done();
  SecretItem* item = items[from].get();
  // The captured copy of the vector keeps the items alive until their turn; `item` itself is a
  // plain pointer.
  secret_item_delete(item, nullptr, resume, then([items, from, done](GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_delete_finish(SECRET_ITEM(source), result, &error))
      g_warning("removing an old credential entry failed: %s", error ? error->message : "?");
    delete_items(items, from + 1, done);
  }));
}

// In the default folder: removes an earlier version's entry, answering whether there was one.
// Elsewhere it is not this folder's to touch.
template <class T>
void retire_old_entries(CallPtr<T> call, std::function<void(bool)> done) {
  if (!call->folder.is_default) return done(false);
  find_old_entries(call, [done](SecretResult<OldEntries> old) {
    // A failed search counts as no old entry: the caller's own operation has already succeeded,
    // and this clean-up does not turn it into an error.
    if (!old || old->items.empty()) return done(false);
    delete_items(old->items, 0, [done] { done(true); });
  });
}

// Writes under the full address, so an entry with the same attributes is replaced, not duplicated.
// The result goes to `next` and not to call->answer, because both callers have more to do after a
// write.
void store_secret(CallPtr<Done> call, std::function<void(SecretResult<>)> next) {
  g_autoptr(GHashTable) attributes = call->attributes();
  std::string label = "Kestrin待办 " + call->account + " · " + call->folder.path;
  SecretValue* value = secret_value_new(call->secret.c_str(), -1, "text/plain");
  secret_service_store(call->store, &kSchema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                       resume, then([next](GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    if (!secret_service_store_finish(SECRET_SERVICE(source), result, &error) || error)
      return next(fail_with(error_of(false, error)));
    next(Done{});
  }));
  // Gives up only this function's reference; the store call in progress holds what it needs.
  secret_value_unref(value);
}

// The default folder without an entry of its own moves the earlier version's secret into one.
// When that write fails the old entry stays for the next start, and this run still has the token.
void adopt_old_entry(CallPtr<std::optional<std::string>> call) {
  find_old_entries(call, [call](SecretResult<OldEntries> old) {
    if (!old) return call->answer(fail_with(old.error()));
    if (!old->secret) return delete_items(old->items, 0, [call] { call->answer(std::optional<std::string>()); });
    // A separate Call, because store_secret takes a Call<Done> while this lookup answers with an
    // optional string. Its `answer` stays unset, which is fine as store_secret never uses it.
    auto adopt = std::make_shared<Call<Done>>();
    adopt->folder = call->folder;
    adopt->service = call->service;
    adopt->account = call->account;
    adopt->secret = *old->secret;
    // Needs a reference of its own, since both Calls release `store` when destroyed.
    adopt->store = SECRET_SERVICE(g_object_ref(call->store));
    auto items = old->items;
    // Deleting waits until the write is confirmed, so the secret is in at least one entry at every
    // moment.
    store_secret(adopt, [call, items, secret = *old->secret](SecretResult<> stored) {
      if (!stored) return call->answer(std::optional<std::string>(secret));
      delete_items(items, 0, [call, secret] { call->answer(std::optional<std::string>(secret)); });
    });
  });
}

void run_lookup(CallPtr<std::optional<std::string>> call) {
  g_autoptr(GHashTable) attributes = call->attributes();
  secret_service_lookup(call->store, &kSchema, attributes, nullptr, resume,
                        then([call](GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    SecretValue* value = secret_service_lookup_finish(SECRET_SERVICE(source), result, &error);
    if (error) return call->answer(fail_with(error_of(false, error)));
    // Null without an error means that no entry matched. Outside the default folder that is an
    // ordinary empty answer, not a failure.
    if (!value) {
      if (call->folder.is_default) return adopt_old_entry(call);
      return call->answer(std::optional<std::string>());
    }
    const gchar* text = secret_value_get_text(value);
    // Copied before the unref below, because `text` points into the value.
    std::optional<std::string> found = text ? std::optional<std::string>(text) : std::nullopt;
    secret_value_unref(value);  // wipes the secret's memory
    if (!found) return call->answer(fail_with(SecretError{false, "凭据不是文本"}));
    // The folder's own entry wins; an older one is dropped without comparing the secrets.
    retire_old_entries(call, [call, found](bool) { call->answer(found); });
  }));
}

// The old entry goes only after the new one is stored, so a failed write leaves it in place.
void run_store(CallPtr<Done> call) {
  store_secret(call, [call](SecretResult<> stored) {
    if (!stored) return call->answer(std::move(stored));
    retire_old_entries(call, [call](bool) { call->answer(Done{}); });
  });
}

void run_clear(CallPtr<bool> call) {
  g_autoptr(GHashTable) attributes = call->attributes();
  secret_service_clear(call->store, &kSchema, attributes, nullptr, resume,
                       then([call](GObject* source, GAsyncResult* result) {
    g_autoptr(GError) error = nullptr;
    bool removed = secret_service_clear_finish(SECRET_SERVICE(source), result, &error);
    if (error) return call->answer(fail_with(error_of(false, error)));
    // In the default folder, an old entry alone is enough for true: removed is false, old_removed
    // is true.
    retire_old_entries(call, [call, removed](bool old_removed) { call->answer(removed || old_removed); });
  }));
}

// `store` stays null here until begin() fills it. lookup and clear pass an empty secret, which
// their steps never read.
template <class T>
CallPtr<T> make_call(const Folder& folder, const std::string& service, const std::string& account,
                     const std::string& secret, SecretAnswer<T> answer) {
  auto call = std::make_shared<Call<T>>();
  call->folder = folder;
  call->service = service;
  call->account = account;
  call->secret = secret;
  call->answer = std::move(answer);
  return call;
}

// realpath follows symbolic links but fails for a path that does not exist, such as a default
// folder not created yet. The fallback only makes the path absolute and resolves its dots, without
// touching the disk.
std::string canonical(const std::string& dir) {
  if (char* real = realpath(dir.c_str(), nullptr)) {
    std::string path(real);
    std::free(real);
    return path;
  }
  g_autofree gchar* path = g_canonicalize_filename(dir.c_str(), nullptr);
  return path;
}

}  // namespace

Folder folder_of(const std::string& data_dir, const std::string& default_dir) {
  std::string path = canonical(data_dir);
  return Folder{path, path == canonical(default_dir)};
}

void lookup(const Folder& folder, const std::string& service, const std::string& account,
            SecretAnswer<std::optional<std::string>> answer) {
  begin(make_call(folder, service, account, "", std::move(answer)), run_lookup);
}

void store(const Folder& folder, const std::string& service, const std::string& account, const std::string& secret,
           SecretAnswer<> answer) {
  begin(make_call(folder, service, account, secret, std::move(answer)), run_store);
}

void clear(const Folder& folder, const std::string& service, const std::string& account, SecretAnswer<bool> answer) {
  begin(make_call(folder, service, account, "", std::move(answer)), run_clear);
}

}  // namespace kestrin::secret_store
