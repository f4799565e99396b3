#pragma once
// The credential store through libsecret (the desktop's Secret Service), asynchronously: a slow,
// paused or prompting keyring never holds up the event loop. Entries are addressed by the
// attributes (service, account, folder); the secret is only ever the secret. Answers run on the
// thread of the default main context.
#include "platform.h"

namespace kestrin::secret_store {

// How long one call to the Secret Service may go unanswered before it fails. A keyring that
// asks the user to unlock it does not count: waiting for the user is not a call.
inline constexpr int kReplyTimeoutMs = 10000;

// The data folder whose entries a call reaches. Its canonical path (symbolic links resolved, so
// every way of naming one folder meets the same entry) is the "folder" attribute: copies running
// with different data folders each have their own token and never read, replace or delete
// another's. The path rather than an id file inside the folder: a copied folder then starts
// without the original's token instead of sharing (and signing out) its account, and there is no
// file whose loss would drop the sign-in.
//
// Earlier versions wrote one entry per installation, without the attribute. Only the default
// folder takes it over: the first lookup that finds no entry of its own moves that secret into
// its own entry; every call of the default folder then removes the old entry, so a later
// sign-out can never bring it back.
struct Folder {
  std::string path;
  bool is_default = false;
};

// `data_dir` must exist; `default_dir` need not.
Folder folder_of(const std::string& data_dir, const std::string& default_dir);

void lookup(const Folder& folder, const std::string& service, const std::string& account,
            SecretAnswer<std::optional<std::string>> answer);
void store(const Folder& folder, const std::string& service, const std::string& account, const std::string& secret,
           SecretAnswer<> answer);
// Answers whether an entry was there to remove.
void clear(const Folder& folder, const std::string& service, const std::string& account, SecretAnswer<bool> answer);

}  // namespace kestrin::secret_store
