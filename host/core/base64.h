#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding required), decoded strictly.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrin {

struct Base64Error {
  std::string description;
};

std::variant<std::vector<uint8_t>, Base64Error> base64_decode(std::string_view text);
std::string base64_encode(const std::vector<uint8_t>& bytes);

}  // namespace kestrin
