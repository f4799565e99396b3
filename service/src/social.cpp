/*
 * Guards calls by throwing a Refusal, turns a Person into JSON with absent fields as empty
 * strings, and cuts text and paths.
 */
#include "social.h"

#include <sstream>

#include "store_feedback.h"
#include "text.h"

namespace kestrin {

void requireAccount(const Call &call) {
  if (call.who().type != "account") throw Refusal{403, "ACCOUNT_REQUIRED", "请先登录账号，再使用好友和共享功能"};
}

Json ownerRecord(const Person &p) {
  return {{"uid", p.uid},
          {"name", displayName(p)},
          {"nickname", p.nickname.value_or("")},
          {"username", p.username.value_or("")},
          {"phoneMasked", p.phone ? maskedPhone(*p.phone) : ""}};
}

Json userRecord(const Person &p) {
  return {{"name", displayName(p)}, {"nickname", p.nickname.value_or("")}, {"username", p.username.value_or("")}};
}

std::string cutText(const std::string &text, size_t limit) { return firstCharacters(trimmed(text), limit); }

std::string pathSegment(const std::string &path, size_t index) {
  // Dropping the first character keeps the leading slash from making an empty segment 0:
  // "/friends/7" gives "friends" at 0, "7" at 1 and "" at 2.
  std::stringstream parts(path.substr(path.empty() ? 0 : 1));
  std::string seg;
  for (size_t i = 0; std::getline(parts, seg, '/'); ++i)
    if (i == index) return seg;
  return "";
}

}  // namespace kestrin
