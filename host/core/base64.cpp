/*
 * Converts between bytes and Base64 text by packing each group of four characters, or three bytes,
 * into one 24-bit number.
 */
#include "base64.h"

namespace kestrin {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
  // Keeps text[i + j] below in range; empty text passes and decodes to no bytes.
  if (text.size() % 4 != 0) return fail("长度不是4的倍数");
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last_group = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=') {
        // Padding may only end the last group, and only in its last two places.
        if (!last_group || j < 2) return fail("位置 " + std::to_string(i + j) + " 的填充符无效");
        ++padding;
        v[j] = 0;
        continue;
      }
      // Catches a group such as "TQ=A", where "=" in the third place is followed by a character.
      if (padding) return fail("填充符之后还有数据");
      v[j] = value_of(c);
      if (v[j] < 0) return fail("位置 " + std::to_string(i + j) + " 有非法字符");
    }
    // "TWE=" has the values 19, 22, 4, 0 and gives 0x4D6100, so 4D 61 come out. "TWF=" gives
    // 0x4D6140, whose low byte is not zero, and is refused.
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Bits that padding cuts off must be zero, or two texts would decode to the same bytes.
    if ((padding == 1 && (n & 0xFF)) || (padding == 2 && (n & 0xFFFF)))
      return fail("末尾有多余的位");
    out.push_back(static_cast<uint8_t>(n >> 16));
    if (padding < 2) out.push_back(static_cast<uint8_t>(n >> 8));
    if (padding < 1) out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // Bytes absent from the last group stay zero in n, which gives the zero cut-off bits the
    // decoder insists on.
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace kestrin
