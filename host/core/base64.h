#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding required), decoded strictly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace kestrin {

// Fails with a description of the first fault.
Result<std::vector<uint8_t>> base64_decode(std::string_view text);
std::string base64_encode(const std::vector<uint8_t>& bytes);

}  // namespace kestrin
