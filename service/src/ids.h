// Identifiers derived from a uid exactly as every client derives them: the friend code and the
// 8-digit account id.
#pragma once
#include <cstdint>
#include <string>

namespace kestrin {

std::string friendCodeFor(const std::string &uid);
int64_t shortIdFor(const std::string &uid);
std::string newUid();  // "u" + 20 random base-36 characters

}  // namespace kestrin
