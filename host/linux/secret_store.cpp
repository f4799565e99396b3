#include "secret_store.h"

#include <libsecret/secret.h>

namespace kestrin::secret_store {
namespace {

using Status = SecretOutcome::Status;

const SecretSchema kSchema = {
    "com.kestrintodo.app.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

SecretOutcome failure(Status status, GError* error) {
  SecretOutcome out{status, {}, error ? error->message : "未知错误"};
  if (error) g_error_free(error);
  return out;
}

// Opens the Secret Service; nothing when it is reachable, the failure otherwise.
std::optional<SecretOutcome> unreachable() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return failure(Status::Unreachable, error);
  g_object_unref(service);
  return std::nullopt;
}

}  // namespace

SecretOutcome lookup(const std::string& service, const std::string& account) {
  if (auto u = unreachable()) return *u;
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(&kSchema, nullptr, &error, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
  if (error) return failure(Status::Failed, error);
  if (!secret) return {Status::NotFound, {}, {}};
  SecretOutcome out{Status::Ok, secret, {}};
  secret_password_free(secret);
  return out;
}

SecretOutcome store(const std::string& service, const std::string& account, const std::string& secret) {
  if (auto u = unreachable()) return *u;
  GError* error = nullptr;
  std::string label = "Kestrin待办 " + account;
  gboolean ok = secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                           nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                           nullptr);
  if (!ok || error) return failure(Status::Failed, error);
  return {Status::Ok, {}, {}};
}

SecretOutcome clear(const std::string& service, const std::string& account) {
  if (auto u = unreachable()) return *u;
  GError* error = nullptr;
  gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &error, "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
  if (error) return failure(Status::Failed, error);
  return {removed ? Status::Ok : Status::NotFound, {}, {}};
}

}  // namespace kestrin::secret_store
