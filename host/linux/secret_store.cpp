#include "secret_store.h"

#include <libsecret/secret.h>

namespace kestrin::secret_store {
namespace {

const SecretSchema kSchema = {
    "com.kestrintodo.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

Failure<SecretError> failure(bool unreachable, const GError* error) {
  return fail_with(SecretError{unreachable, error ? error->message : "未知错误"});
}

// Opens the Secret Service first, so that an unreachable store is told apart from a failed call.
SecretResult<> reachable() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretService) service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return failure(true, error);
  return Done{};
}

}  // namespace

SecretResult<std::optional<std::string>> lookup(const std::string& service, const std::string& account) {
  if (auto r = reachable(); !r) return fail_with(r.error());
  g_autoptr(GError) error = nullptr;
  gchar* secret = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
  if (error) return failure(false, error);
  if (!secret) return std::optional<std::string>();
  std::string value = secret;
  secret_password_free(secret);  // wipes the secret's memory, which g_free would not
  return std::optional<std::string>(std::move(value));
}

SecretResult<> store(const std::string& service, const std::string& account, const std::string& secret) {
  if (auto r = reachable(); !r) return r;
  g_autoptr(GError) error = nullptr;
  std::string label = "Kestrin待办 " + account;
  gboolean ok = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                           nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                           nullptr);
  if (!ok || error) return failure(false, error);
  return Done{};
}

SecretResult<bool> clear(const std::string& service, const std::string& account) {
  if (auto r = reachable(); !r) return fail_with(r.error());
  g_autoptr(GError) error = nullptr;
  gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
  if (error) return failure(false, error);
  return bool(removed);
}

}  // namespace kestrin::secret_store
