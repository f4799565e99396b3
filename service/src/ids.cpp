/*
 * Derives a friend code and a numeric id from a uid by hashing its text, so equal uids give equal
 * results without a stored mapping. Changing the hash or the alphabet would change existing
 * identifiers.
 */
#include "ids.h"

#include <vector>

#include "crypto.h"

namespace kestrin {
namespace {

// UTF-16 code units of a UTF-8 text: the clients hash those.
std::vector<uint16_t> utf16Units(const std::string &s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    uint32_t cp;
    int len;
    if (c < 0x80) cp = c, len = 1;
    else if ((c >> 5) == 6) cp = c & 0x1f, len = 2;
    else if ((c >> 4) == 14) cp = c & 0x0f, len = 3;
    else cp = c & 0x07, len = 4;
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3f);
    i += len;
    // Code points above 0xFFFF become a surrogate pair: U+1F600 gives 0xD83D, 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(uint16_t(0xd800 + (cp >> 10)));
      out.push_back(uint16_t(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(uint16_t(cp));
    }
  }
  return out;
}

uint32_t fnv1a(const std::string &text) {
  uint32_t h = 0x811c9dc5u;
  // Each step mixes in a whole 16-bit unit, so non-ASCII text hashes differently from bytewise
  // FNV-1a.
  for (uint16_t unit : utf16Units(text)) h = (h ^ unit) * 0x01000193u;
  return h;
}

std::string base31(uint32_t value) {
  static const char alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
  std::string out;
  // The lowest digit comes first and four are kept: 33 gives 4322.
  for (int i = 0; i < 4; ++i) out.push_back(alphabet[value % 31]), value /= 31;
  return out;
}

std::string trimmed(const std::string &s) {
  auto b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

std::string friendCodeFor(const std::string &uid) {
  std::string seed = trimmed(uid);
  if (seed.empty()) seed = "kestrin-anonymous";
  return "KESTRIN-" + base31(fnv1a(seed)) + base31(fnv1a(seed + "#kiwi"));
}

// The result stays within 10000000 to 99999999; the uid is not trimmed here, unlike for the friend
// code.
int64_t shortIdFor(const std::string &uid) { return int64_t(fnv1a(uid) % 90000000u) + 10000000; }

std::string newUid() { return "u" + randomBase36(20); }

}  // namespace kestrin
