#pragma once
// Reads one message a page posts to the bridge, {kind, name, args}, as JSON text. Page script can
// post straight to the message handler, so the text is bounded before it is parsed: a size cap,
// and a nesting cap that keeps every later step (checks, copies, replies) from recursing deeply.
#include <cstddef>
#include <string>
#include <string_view>

#include "json.h"
#include "result.h"

namespace kestrin {

// Larger than any export a page makes (a 5 MB payload as CSV, a statistics picture as Base64).
inline constexpr std::size_t kMaxBridgeMessageBytes = 64u << 20;
// Every command and shell operation needs three or four levels; event payloads a few more.
inline constexpr int kMaxBridgeNesting = 64;

struct BridgeMessage {
  std::string kind, name;
  Json args;  // null when absent
};

// Fails with the bridge's argument error.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// Whether the arrays and objects of JSON `text` nest at most `limit` deep; brackets inside
// strings do not count. Malformed text is left to the parser.
bool nesting_within(std::string_view text, int limit);

}  // namespace kestrin
