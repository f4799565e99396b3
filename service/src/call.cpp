/*
 * Holds one HTTP request and the reply being built for it, and reads typed values out of JSON
 * bodies. Handlers read parameters, headers and the body, then set the reply through one of the
 * reply methods, which store it as a list of chunks. Input that does not fit is thrown as a
 * Refusal with a status, a code and a message.
 */
#include "call.h"

#include <strings.h>

namespace kestrin {
namespace {

constexpr const char *kJsonType = "application/json; charset=utf-8";

// Returns the first match as a pointer into the list, valid only while the list is unchanged. Null
// means absent, which keeps an empty value distinguishable.
const std::string *find(const HeaderList &list, const std::string &name, bool ignoreCase) {
  for (const auto &[key, value] : list)
    if (ignoreCase ? strcasecmp(key.c_str(), name.c_str()) == 0 : key == name) return &value;
  return nullptr;
}

}  // namespace

Call::Call(std::string method, std::string path, HeaderList query, HeaderList headers, std::string body, std::string ip)
    : method(std::move(method)), path(std::move(path)), ip(std::move(ip)), query_(std::move(query)),
      headers_(std::move(headers)), body_(std::move(body)) {}

// Absent and empty look the same here; hasParam tells them apart.
std::string Call::param(const std::string &name) const {
  const std::string *v = find(query_, name, false);
  return v ? *v : "";
}

bool Call::hasParam(const std::string &name) const { return find(query_, name, false) != nullptr; }

std::string Call::header(const std::string &name) const {
  const std::string *v = find(headers_, name, true);
  return v ? *v : "";
}

// The size is checked before parsing, and a body of exactly limit bytes passes. A blank body
// counts as an empty object, and so does one already released by dropBody.
Json Call::jsonBody(size_t limit) const {
  if (body_.size() > limit)
    throw Refusal{413, "PAYLOAD_TOO_LARGE", "请求内容过大（上限 " + std::to_string(limit / 1024) + " KB）"};
  if (body_.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
  Json body;
  try {
    body = Json::parse(body_);
  } catch (const Json::exception &) {
    throw Refusal{400, "BAD_JSON", "请求内容不是合法的 JSON"};
  }
  if (!body.is_object()) throw Refusal{400, "BAD_BODY", "请求内容必须是 JSON 对象"};
  return body;
}

std::string Call::bearerToken() const {
  std::string auth = header("Authorization");
  // Matches the prefix only at the very start, with this exact case; its 7 characters are cut off,
  // so "Bearer abc" gives "abc".
  return auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : "";
}

void Call::reply(const Json &body, int status) { replyText(body.dump(), status); }

void Call::replyText(std::string json, int status) {
  status_ = status;
  contentType_ = kJsonType;
  // A later reply replaces an earlier one, while headers set through setHeader stay.
  chunks_.clear();
  chunks_.push_back(std::move(json));
  compressible_ = true;
}

// The pieces stay separate chunks, which spares copying a large middle part; together they must
// form valid JSON, as nothing here checks it.
void Call::replyJoined(std::string prefix, std::string middle, std::string suffix) {
  status_ = 200;
  contentType_ = kJsonType;
  chunks_.clear();
  chunks_.push_back(std::move(prefix));
  chunks_.push_back(std::move(middle));
  chunks_.push_back(std::move(suffix));
  compressible_ = true;
}

void Call::replyBytes(std::string contentType, std::string bytes, int status) {
  status_ = status;
  contentType_ = std::move(contentType);
  chunks_.clear();
  chunks_.push_back(std::move(bytes));
  compressible_ = false;
}

void Call::setHeader(std::string name, std::string value) {
  for (auto &[key, v] : replyHeaders_)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      // The value is replaced but the name keeps its first spelling, so a header is not sent
      // twice.
      v = std::move(value);
      return;
    }
  replyHeaders_.emplace_back(std::move(name), std::move(value));
}

size_t Call::replySize() const {
  size_t total = 0;
  for (const auto &c : chunks_) total += c.size();
  return total;
}

// Swapping with a temporary frees the memory at once, whereas clear() usually keeps the capacity.
void Call::dropBody() { std::string().swap(body_); }

// An explicit null counts as missing; an empty string counts as present, even for a required
// member.
std::string textMember(const Json &body, const char *name, bool required) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) {
    if (required) throw Refusal{400, "MISSING_FIELD", std::string("缺少参数 ") + name, {{"field", name}}};
    return "";
  }
  if (!it->is_string()) throw Refusal{400, "BAD_FIELD", std::string("参数 ") + name + " 必须是文本", {{"field", name}}};
  return it->get<std::string>();
}

std::optional<int64_t> integerMember(const Json &body, const char *name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  // Some clients write whole numbers as 3.0, which is read as 3; 3.5 is refused.
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d == double(int64_t(d))) return int64_t(d);
  }
  throw Refusal{400, "BAD_FIELD", std::string("参数 ") + name + " 必须是整数", {{"field", name}}};
}

}  // namespace kestrin
