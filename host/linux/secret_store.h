#pragma once
// The credential store through libsecret (the desktop's Secret Service), asynchronously: a slow,
// paused or prompting keyring never holds up the event loop. Entries are addressed by the
// attributes (service, account); the secret is only ever the secret. Answers run on the thread
// of the default main context.
#include "platform.h"

namespace kestrin::secret_store {

// How long one call to the Secret Service may go unanswered before it fails. A keyring that
// asks the user to unlock it does not count: waiting for the user is not a call.
inline constexpr int kReplyTimeoutMs = 10000;

void lookup(const std::string& service, const std::string& account, SecretAnswer<std::optional<std::string>> answer);
void store(const std::string& service, const std::string& account, const std::string& secret, SecretAnswer<> answer);
// Answers whether an entry was there to remove.
void clear(const std::string& service, const std::string& account, SecretAnswer<bool> answer);

}  // namespace kestrin::secret_store
