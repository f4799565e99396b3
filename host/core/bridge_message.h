#pragma once
// Reads one message a page posts to the bridge: the bridge token, then {kind, name, args} as JSON
// text. Page script of any frame can post straight to the message handler, so the text is bounded
// before anything else: a size cap, and a nesting cap that keeps every later step (checks, copies,
// replies) from recursing deeply. Only the bridge script, which runs in the top frame alone and
// keeps the token out of reach of page script, can send a message that is carried out.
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

// Fails with the bridge's argument error, or the refusal of a message without `token`.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view token);

// A fresh unguessable token (hex), one per run of the host.
std::string new_bridge_token();

// The bridge script with its token placeholder replaced.
std::string bridge_script_with_token(std::string_view script, std::string_view token);

// Whether the arrays and objects of JSON `text` nest at most `limit` deep; brackets inside
// strings do not count. Malformed text is left to the parser.
bool nesting_within(std::string_view text, int limit);

}  // namespace kestrin
