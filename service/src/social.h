// Pieces shared by the friends, shared-task and message routes.
#pragma once
#include <string>

#include "call.h"
#include "store_friends.h"

namespace kestrin {

// Friends, sharing and messages need an account: an anonymous caller is refused (403).
void requireAccount(const Call &call);

// A person as others see them: display fields only, the number masked.
Json ownerRecord(const Person &p);  // uid, name, nickname, username, phoneMasked
Json userRecord(const Person &p);   // name, nickname, username

// The first `limit` code points of trimmed text.
std::string cutText(const std::string &text, size_t limit);

// The path segment at `index` ("/tasks/shared/ID/accept": 2 is the id).
std::string pathSegment(const std::string &path, size_t index);

}  // namespace kestrin
