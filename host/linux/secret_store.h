#pragma once
// The credential store through libsecret (the desktop's Secret Service).
// Entries are addressed by the attributes (service, account); the secret is only ever the secret.
#include "platform.h"

namespace kestrin::secret_store {

SecretOutcome lookup(const std::string& service, const std::string& account);
SecretOutcome store(const std::string& service, const std::string& account, const std::string& secret);
SecretOutcome clear(const std::string& service, const std::string& account);

}  // namespace kestrin::secret_store
