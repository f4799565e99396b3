// The HTTP layer's own decisions that need no socket: the service path of a target, the client
// address, CORS, the JSON bodies of statuses the layer produces itself, and compression.
#pragma once
#include <optional>
#include <string>

#include "call.h"
#include "options.h"

namespace kestrin {

constexpr const char *kJsonType = "application/json; charset=utf-8";

// A request target split into the service path (without "/api", percent-decoded) and its
// decoded query; nullopt when the target is not a valid origin-form.
struct Target {
  std::string path;
  HeaderList query;
};
std::optional<Target> parseTarget(const std::string &target);

std::string clientAddress(const Options &options, const std::string &peer, const std::string &forwardedFor);
// The Access-Control-Allow-Origin value for this Origin, or "" when it is not allowed.
std::string allowedOrigin(const Options &options, const std::string &origin);
// {"ok":false,"error":…,"message":…} for a status the HTTP layer answers without the service.
std::string layerErrorBody(int status, const std::string &path);
// Compresses a JSON reply in one piece when the client accepts it and it is large enough to
// gain; returns the Content-Encoding used, or "".
std::string compressReply(Call &call, const std::string &acceptEncoding);

}  // namespace kestrin
