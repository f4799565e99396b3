/*
 * Works out request and reply details on plain values, without touching a connection. Target
 * parsing and the address choice prepare what a request's Call is built from, while the origin
 * check and error bodies serve the reply. Compression changes the finished reply in place, so it
 * has to run before Content-Length is taken from the reply's size.
 */
#include "http_reply.h"

#include <boost/url/parse.hpp>
// Boost.URL is built into this program from its sources instead of linked.
#include <boost/url/src.hpp>

#include "compression.h"

namespace kestrin {

std::optional<Target> parseTarget(const std::string &target) {
  auto url = boost::urls::parse_origin_form(target);
  if (!url) return std::nullopt;
  Target t;
  t.path = url->path();
  // /api/notes becomes /notes, while /apis stays whole; a bare /api becomes empty and then /.
  if (t.path == "/api" || t.path.rfind("/api/", 0) == 0) t.path = t.path.substr(4);
  if (t.path.empty()) t.path = "/";
  if (t.path.size() > 1 && t.path.back() == '/') t.path.pop_back();
  for (auto param : url->params()) t.query.emplace_back(param.key, param.value);
  return t;
}

std::string clientAddress(const Options &options, const std::string &peer, const std::string &forwardedFor) {
  if (options.trustProxy && !forwardedFor.empty()) {
    // Proxies append to this list, so the last entry is the nearest one's: "a, b" gives b. A blank
    // last entry falls back to the peer.
    auto comma = forwardedFor.rfind(',');
    std::string last = comma == std::string::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    auto b = last.find_first_not_of(' ');
    auto e = last.find_last_not_of(' ');
    if (b != std::string::npos) return last.substr(b, e - b + 1);
  }
  return peer;
}

std::string allowedOrigin(const Options &options, const std::string &origin) {
  // The request's own origin is returned even for *. An http or https entry without a port also
  // matches that host on any port.
  for (const auto &o : options.corsOrigins)
    if (o == "*" || o == origin || (origin.rfind(o + ":", 0) == 0 && o.rfind("http", 0) == 0)) return origin;
  return "";
}

std::string layerErrorBody(int status, const std::string &path) {
  std::pair<const char *, const char *> texts;
  switch (status) {
    case 400: texts = {"BAD_REQUEST", "请求格式不正确"}; break;
    case 404: texts = {"NOT_FOUND", "接口不存在"}; break;
    case 405: texts = {"METHOD_NOT_ALLOWED", "不支持该请求方法"}; break;
    case 413:
      texts = path.find("/sync/doc") != std::string::npos ? std::pair{"DOC_TOO_LARGE", "同步数据超过 8 MB 上限"}
                                                          : std::pair{"PAYLOAD_TOO_LARGE", "请求内容过大"};
      break;
    case 414: texts = {"URI_TOO_LONG", "请求地址过长"}; break;
    case 431: texts = {"HEADERS_TOO_LARGE", "请求头过大"}; break;
    case 503: texts = {"UNAVAILABLE", "服务暂时不可用，请稍后再试"}; break;
    default: texts = {"ERROR", "服务端出错了，请稍后再试"};
  }
  return Json{{"ok", false}, {"error", texts.first}, {"message", texts.second}}.dump();
}

std::string compressReply(Call &call, const std::string &acceptEncoding) {
  if (!call.compressible() || !willCompress(call.replySize(), acceptEncoding)) return "";
  auto &chunks = call.chunks();
  if (chunks.size() > 1) {
    std::string joined;
    joined.reserve(call.replySize());
    // Each piece is freed once copied, so the pieces do not all stay beside the joined text.
    for (auto &c : chunks) joined += c, std::string().swap(c);
    chunks = {std::move(joined)};
  }
  return compressForClient(chunks[0], acceptEncoding);
}

}  // namespace kestrin
