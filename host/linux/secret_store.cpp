#include "secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace kestrin::secret_store {
namespace {

const SecretSchema kSchema = {
    "com.kestrintodo.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

SecretError error_of(bool unreachable, const GError* error) {
  return SecretError{unreachable, error ? error->message : "未知错误"};
}

// One credential call in flight: its address, what to do once the service is open, and its answer.
template <class T>
struct Call {
  std::string service, account, secret;
  SecretAnswer<T> answer;
  void (*with_service)(SecretService*, Call*);

  GHashTable* attributes() const {
    return secret_attributes_build(&kSchema, "service", service.c_str(), "account", account.c_str(), nullptr);
  }
};

// Opens the Secret Service first, so that an unreachable store is told apart from a failed call.
template <class T>
void begin(std::unique_ptr<Call<T>> call) {
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call<T>> call(static_cast<Call<T>*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(SecretService) service = secret_service_get_finish(result, &error);
    if (!service) return call->answer(fail_with(error_of(true, error)));
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), kReplyTimeoutMs);
    Call<T>* raw = call.release();
    raw->with_service(service, raw);
  }, call.release());
}

void run_lookup(SecretService* service, Call<std::optional<std::string>>* call) {
  g_autoptr(GHashTable) attributes = call->attributes();
  secret_service_lookup(service, &kSchema, attributes, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call<std::optional<std::string>>> call(static_cast<Call<std::optional<std::string>>*>(data));
    g_autoptr(GError) error = nullptr;
    SecretValue* value = secret_service_lookup_finish(SECRET_SERVICE(source), result, &error);
    if (error) return call->answer(fail_with(error_of(false, error)));
    if (!value) return call->answer(std::optional<std::string>());
    const gchar* text = secret_value_get_text(value);
    std::optional<std::string> found = text ? std::optional<std::string>(text) : std::nullopt;
    secret_value_unref(value);  // wipes the secret's memory
    if (!found) return call->answer(fail_with(SecretError{false, "凭据不是文本"}));
    call->answer(std::move(found));
  }, call);
}

void run_store(SecretService* service, Call<Done>* call) {
  g_autoptr(GHashTable) attributes = call->attributes();
  std::string label = "Kestrin待办 " + call->account;
  SecretValue* value = secret_value_new(call->secret.c_str(), -1, "text/plain");
  secret_service_store(service, &kSchema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                       +[](GObject* source, GAsyncResult* result, gpointer data) {
                         std::unique_ptr<Call<Done>> call(static_cast<Call<Done>*>(data));
                         g_autoptr(GError) error = nullptr;
                         if (!secret_service_store_finish(SECRET_SERVICE(source), result, &error) || error)
                           return call->answer(fail_with(error_of(false, error)));
                         call->answer(Done{});
                       }, call);
  secret_value_unref(value);
}

void run_clear(SecretService* service, Call<bool>* call) {
  g_autoptr(GHashTable) attributes = call->attributes();
  secret_service_clear(service, &kSchema, attributes, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call<bool>> call(static_cast<Call<bool>*>(data));
    g_autoptr(GError) error = nullptr;
    gboolean removed = secret_service_clear_finish(SECRET_SERVICE(source), result, &error);
    if (error) return call->answer(fail_with(error_of(false, error)));
    call->answer(bool(removed));
  }, call);
}

}  // namespace

void lookup(const std::string& service, const std::string& account, SecretAnswer<std::optional<std::string>> answer) {
  begin(std::make_unique<Call<std::optional<std::string>>>(
      Call<std::optional<std::string>>{service, account, "", std::move(answer), run_lookup}));
}

void store(const std::string& service, const std::string& account, const std::string& secret, SecretAnswer<> answer) {
  begin(std::make_unique<Call<Done>>(Call<Done>{service, account, secret, std::move(answer), run_store}));
}

void clear(const std::string& service, const std::string& account, SecretAnswer<bool> answer) {
  begin(std::make_unique<Call<bool>>(Call<bool>{service, account, "", std::move(answer), run_clear}));
}

}  // namespace kestrin::secret_store
