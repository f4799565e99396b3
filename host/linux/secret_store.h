#pragma once
// The credential store through libsecret (the desktop's Secret Service).
// Entries are addressed by the attributes (service, account); the secret is only ever the secret.
#include "platform.h"

namespace kestrin::secret_store {

SecretResult<std::optional<std::string>> lookup(const std::string& service, const std::string& account);
SecretResult<> store(const std::string& service, const std::string& account, const std::string& secret);
// Whether an entry was there to remove.
SecretResult<bool> clear(const std::string& service, const std::string& account);

}  // namespace kestrin::secret_store
