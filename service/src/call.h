// One request and its reply, independent of the transport that carried them. Routes read the
// request and fill the reply through this; the HTTP layer builds it and writes the reply out.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store.h"

namespace kestrin {

using Json = nlohmann::ordered_json;

// A refusal travels as an exception to the dispatcher, which answers it as JSON.
struct Refusal {
  int status;
  std::string error;
  std::string message;
  Json extra = Json::object();
};

constexpr size_t kMaxJsonBody = 64 * 1024;
constexpr size_t kMaxDocBody = 8 * 1024 * 1024;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class Call {
 public:
  Call(std::string method, std::string path, HeaderList query, HeaderList headers, std::string body, std::string ip);

  // The request.
  std::string method;
  std::string path;  // without the "/api" prefix
  std::string ip;
  std::optional<Identity> caller;  // set on routes that need a token

  std::string param(const std::string &name) const;  // "" when absent
  bool hasParam(const std::string &name) const;
  std::string header(const std::string &name) const;  // case-insensitive; "" when absent
  const std::string &body() const { return body_; }
  // The body as a JSON object; an empty body counts as {}.
  Json jsonBody(size_t limit = kMaxJsonBody) const;
  const Identity &who() const { return *caller; }
  std::string bearerToken() const;  // empty when none

  // The reply.
  void reply(const Json &body, int status = 200);
  void replyText(std::string json, int status = 200);  // already serialised JSON
  // prefix + middle + suffix as one JSON reply, sent as three pieces so a large middle is not
  // copied into a new buffer (unless it is to be compressed).
  void replyJoined(std::string prefix, std::string middle, std::string suffix);
  void replyBytes(std::string contentType, std::string bytes, int status = 200);  // never compressed
  void setHeader(std::string name, std::string value);

  int status() const { return status_; }
  const std::string &contentType() const { return contentType_; }
  const HeaderList &replyHeaders() const { return replyHeaders_; }
  std::vector<std::string> &chunks() { return chunks_; }
  size_t replySize() const;
  bool compressible() const { return compressible_; }
  // Frees the request body once the route no longer needs it.
  void dropBody();

 private:
  HeaderList query_, headers_;
  std::string body_;
  int status_ = 200;
  std::string contentType_;
  HeaderList replyHeaders_;
  std::vector<std::string> chunks_;
  bool compressible_ = false;
};

// Typed members of a request body, refusing wrong types with 400.
std::string textMember(const Json &body, const char *name, bool required = true);
std::optional<int64_t> integerMember(const Json &body, const char *name);

}  // namespace kestrin
