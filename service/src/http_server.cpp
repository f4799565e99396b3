#include "http_server.h"

#include <sys/socket.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "clock.h"
#include "compression.h"
#include "elastic_pool.h"

namespace kestrin {
namespace {

constexpr const char *kJsonType = "application/json; charset=utf-8";


std::string jsonError(const std::string &error, const std::string &message) {
  Json j = {{"ok", false}, {"error", error}, {"message", message}};
  return j.dump();
}

// Texts for statuses the library itself produces before a route runs.
std::pair<std::string, std::string> statusTexts(int status, const std::string &path) {
  switch (status) {
    case 400: return {"BAD_REQUEST", "请求格式不正确"};
    case 404: return {"NOT_FOUND", "接口不存在"};
    case 405: return {"METHOD_NOT_ALLOWED", "不支持该请求方法"};
    case 413:
      if (path.find("/sync/doc") != std::string::npos) return {"DOC_TOO_LARGE", "同步数据超过 8 MB 上限"};
      return {"PAYLOAD_TOO_LARGE", "请求内容过大"};
    case 414: return {"URI_TOO_LONG", "请求地址过长"};
    case 503: return {"UNAVAILABLE", "服务暂时不可用，请稍后再试"};
    default: return {"ERROR", "服务端出错了，请稍后再试"};
  }
}

const std::map<std::string, std::string> kStaticTypes = {
    {".svg", "image/svg+xml"}, {".png", "image/png"},     {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},   {".woff2", "font/woff2"},  {".woff", "font/woff"},  {".ttf", "font/ttf"},
    {".otf", "font/otf"},      {".json", kJsonType},      {".txt", "text/plain; charset=utf-8"},
};

bool safeRelativePath(const std::string &rel) {
  if (rel.empty() || rel.front() == '/') return false;
  if (rel.find('\\') != std::string::npos || rel.find('\0') != std::string::npos) return false;
  std::stringstream parts(rel);
  for (std::string seg; std::getline(parts, seg, '/');)
    if (seg.empty() || seg == "." || seg == ".." || seg.front() == '.') return false;
  return true;
}

}  // namespace

Json Call::jsonBody(size_t limit) const {
  if (req.body.size() > limit)
    throw Refusal{413, "PAYLOAD_TOO_LARGE", "请求内容过大（上限 " + std::to_string(limit / 1024) + " KB）"};
  if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
  Json body;
  try {
    body = Json::parse(req.body);
  } catch (const Json::exception &) {
    throw Refusal{400, "BAD_JSON", "请求内容不是合法的 JSON"};
  }
  if (!body.is_object()) throw Refusal{400, "BAD_BODY", "请求内容必须是 JSON 对象"};
  return body;
}

std::string Call::bearerToken() const {
  std::string auth = req.get_header_value("Authorization");
  return auth.rfind("Bearer ", 0) == 0 ? auth.substr(7) : "";
}

void Call::reply(const Json &body, int status) { replyText(body.dump(), status); }

void Call::replyText(std::string json, int status) {
  res.status = status;
  std::string coding = compressForClient(json, req.get_header_value("Accept-Encoding"));
  if (!coding.empty()) res.set_header("Content-Encoding", coding);
  res.set_content(std::move(json), kJsonType);
}

void Call::replyJoined(std::string prefix, std::string middle, std::string suffix) {
  if (willCompress(middle.size(), req.get_header_value("Accept-Encoding"))) {
    replyText(prefix + middle + suffix);
    return;
  }
  auto parts = std::make_shared<std::array<std::string, 3>>(
      std::array<std::string, 3>{std::move(prefix), std::move(middle), std::move(suffix)});
  size_t total = (*parts)[0].size() + (*parts)[1].size() + (*parts)[2].size();
  res.status = 200;
  res.set_content_provider(total, kJsonType, [parts](size_t offset, size_t, httplib::DataSink &sink) {
    for (const auto &part : *parts) {
      if (offset >= part.size()) {
        offset -= part.size();
        continue;
      }
      if (!sink.write(part.data() + offset, part.size() - offset)) return false;
      offset = 0;
    }
    return true;
  });
}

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
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d == double(int64_t(d))) return int64_t(d);
  }
  throw Refusal{400, "BAD_FIELD", std::string("参数 ") + name + " 必须是整数", {{"field", name}}};
}

Service::Service(Options opts, std::unique_ptr<Db> database) : options(std::move(opts)), db(std::move(database)) {
  catalog.load(options.dataDir);
  sms.configure(options.sms);
  otpSecret = sharedSecret(*db, "otp-secret");
  addAuthRoutes(*this);
  addSyncRoutes(*this);
  addCatalogRoutes(*this);
  addUploadRoutes(*this);
  addFeedbackRoutes(*this);
}

void Service::addRoute(std::string method, std::string path, bool needsToken, std::function<void(Call &)> handler) {
  routes_.push_back({std::move(method), std::move(path), needsToken, std::move(handler)});
}

std::string Service::clientIp(const httplib::Request &req) const {
  if (options.trustProxy) {
    std::string fwd = req.get_header_value("X-Forwarded-For");
    if (!fwd.empty()) {
      auto comma = fwd.rfind(',');
      std::string last = comma == std::string::npos ? fwd : fwd.substr(comma + 1);
      auto b = last.find_first_not_of(' ');
      if (b != std::string::npos) return last.substr(b);
    }
  }
  return req.remote_addr;
}

void Service::applyCors(const httplib::Request &req, httplib::Response &res) const {
  std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  bool allowed = false;
  for (const auto &o : options.corsOrigins) {
    if (o == "*" || o == origin || (origin.rfind(o + ":", 0) == 0 && o.rfind("http", 0) == 0)) allowed = true;
  }
  res.set_header("Vary", "Origin");
  if (!allowed) return;
  res.set_header("Access-Control-Allow-Origin", origin);
}

void Service::dispatch(const httplib::Request &req, httplib::Response &res) {
  applyCors(req, res);
  std::string path = req.path;
  if (path == "/api" || path.rfind("/api/", 0) == 0) path = path.substr(4);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  Call call(req, res, path, clientIp(req));
  try {
    if (req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Device-Id");
      res.set_header("Access-Control-Max-Age", "86400");
      return;
    }
    if (path.rfind("/static/", 0) == 0 || path.rfind("/uploads/", 0) == 0) {
      if (req.method != "GET" && req.method != "HEAD") throw Refusal{405, "METHOD_NOT_ALLOWED", "不支持该请求方法"};
      if (path.rfind("/static/", 0) == 0) serveStatic(call);
      else serveUpload(call);
      return;
    }
    const Route *match = nullptr;
    std::string allowed;
    for (const auto &r : routes_) {
      if (r.path != path) continue;
      allowed += (allowed.empty() ? "" : ", ") + r.method;
      if (r.method == req.method || (req.method == "HEAD" && r.method == "GET")) match = &r;
    }
    if (!match && allowed.empty()) throw Refusal{404, "NOT_FOUND", "接口不存在"};
    if (!match) {
      res.set_header("Allow", allowed + ", OPTIONS");
      throw Refusal{405, "METHOD_NOT_ALLOWED", "不支持该请求方法"};
    }
    if (match->needsToken) {
      call.caller = authenticate(*db, call.bearerToken(), nowMs());
      if (!call.caller) throw Refusal{401, "UNAUTHORIZED", "登录已过期，请重新登录"};
    }
    match->handler(call);
  } catch (const Refusal &r) {
    Json body = {{"ok", false}, {"error", r.error}, {"message", r.message}};
    body.update(r.extra);
    call.reply(body, r.status);
  } catch (const DbUnavailable &e) {
    std::fprintf(stderr, "[db] %s\n", e.what());
    call.replyText(jsonError("UNAVAILABLE", "服务暂时不可用，请稍后再试"), 503);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[error] %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
    call.replyText(jsonError("INTERNAL", "服务端出错了，请稍后再试"), 500);
  }
}

void Service::serveStatic(Call &call) {
  std::string rel = call.path.substr(8);
  if (!safeRelativePath(rel)) throw Refusal{404, "NOT_FOUND", "文件不存在"};
  auto file = std::filesystem::path(catalog.dir()) / "static" / rel;
  auto ext = file.extension().string();
  auto type = kStaticTypes.find(ext);
  std::error_code ec;
  if (type == kStaticTypes.end() || !std::filesystem::is_regular_file(file, ec)) throw Refusal{404, "NOT_FOUND", "文件不存在"};
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  call.res.set_header("Cache-Control", "public, max-age=3600");
  call.res.set_header("X-Content-Type-Options", "nosniff");
  call.res.set_content(std::move(bytes), type->second);
}

void Service::serveUpload(Call &call) {
  auto row = db->readOne("SELECT content_type, bytes FROM uploads WHERE path = $1", {call.path});
  if (!row) throw Refusal{404, "NOT_FOUND", "文件不存在"};
  call.res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  call.res.set_header("X-Content-Type-Options", "nosniff");
  call.res.set_content(row->text(1), row->text(0));
}

void Service::configure(httplib::Server &server) {
  size_t maxThreads = size_t(options.maxThreads);
  server.new_task_queue = [maxThreads] { return new ElasticPool(16, maxThreads); };
  // Without TCP_NODELAY small replies wait for the peer's delayed ACK (tens of ms each).
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(10000);
  server.set_keep_alive_timeout(2);  // short: each idle connection holds a thread
  server.set_read_timeout(30);
  server.set_write_timeout(30);
  server.set_payload_max_length(kMaxDocBody);
  // The library listens with a backlog of 5: 64 clients connecting at once would see dropped
  // SYNs and retry only after 1, 3, 7 … seconds. Remember the socket to widen it after bind.
  server.set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket_ = sock;
  });
  auto handler = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); };
  for (auto *method : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    std::string m = method;
    if (m == "GET") server.Get(".*", handler);
    else if (m == "POST") server.Post(".*", handler);
    else if (m == "PUT") server.Put(".*", handler);
    else if (m == "DELETE") server.Delete(".*", handler);
    else if (m == "PATCH") server.Patch(".*", handler);
    else server.Options(".*", handler);
  }
  // Statuses produced by the library itself (unknown method, too large, malformed) still get a
  // JSON body and the CORS headers.
  server.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request &req, httplib::Response &res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    applyCors(req, res);
    auto [error, message] = statusTexts(res.status, req.path);
    res.set_content(jsonError(error, message), kJsonType);
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
    res.status = 500;
    res.set_content(jsonError("INTERNAL", "服务端出错了，请稍后再试"), kJsonType);
  });
}

void Service::startHousekeeping() {
  std::thread([this] {
    for (;;) {
      try {
        int64_t now = nowMs();
        housekeeping(*db, now, dayKey(now - 2 * 86400000LL, options.dayOffsetMinutes));
      } catch (const std::exception &e) {
        std::fprintf(stderr, "[housekeeping] %s\n", e.what());
      }
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }).detach();
}

int Service::run() {
  std::unique_ptr<httplib::Server> server;
  if (!options.tlsCert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!tls->is_valid()) {
      std::fprintf(stderr, "kestrin-service: cannot use the TLS certificate or key\n");
      return 1;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  configure(*server);
  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
    if (port < 0) port = 0;
  } else if (!server->bind_to_port(options.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "kestrin-service: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
  startHousekeeping();
  // main() blocked SIGINT and SIGTERM in every thread; this one waits for them and stops.
  std::thread([srv = server.get()] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig;
    sigwait(&set, &sig);
    srv->stop();
  }).detach();
  // Tests and scripts read this line to learn the port.
  std::fprintf(stderr, "kestrin-service listening on %s://%s:%d (database: %s)\n", options.tlsCert.empty() ? "http" : "https",
               options.host.c_str(), port, db->name().c_str());
  return server->listen_after_bind() ? 0 : 1;
}

}  // namespace kestrin
