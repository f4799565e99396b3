#include "http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <array>
#include <csignal>
#include <memory>
#include <thread>

#include "compression.h"
#include "elastic_pool.h"

namespace kestrin {
namespace {

constexpr const char *kJsonType = "application/json; charset=utf-8";

std::string jsonError(const std::string &error, const std::string &message) {
  Json j = {{"ok", false}, {"error", error}, {"message", message}};
  return j.dump();
}

// Texts for statuses the HTTP layer itself produces before the service sees the request.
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

std::string clientIp(const Options &options, const httplib::Request &req) {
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

void applyCors(const Options &options, const httplib::Request &req, httplib::Response &res) {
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

std::string servicePath(std::string path) {
  if (path == "/api" || path.rfind("/api/", 0) == 0) path = path.substr(4);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void writeReply(Call &call, const httplib::Request &req, httplib::Response &res) {
  res.status = call.status();
  for (const auto &[name, value] : call.replyHeaders()) res.set_header(name, value);
  auto &chunks = call.chunks();
  std::string acceptEncoding = req.get_header_value("Accept-Encoding");
  if (call.compressible() && chunks.size() > 1 && willCompress(call.replySize(), acceptEncoding)) {
    std::string joined;
    for (auto &c : chunks) joined += c;
    chunks = {std::move(joined)};
  }
  if (chunks.size() <= 1) {
    std::string body = chunks.empty() ? "" : std::move(chunks[0]);
    if (call.compressible()) {
      std::string coding = compressForClient(body, acceptEncoding);
      if (!coding.empty()) res.set_header("Content-Encoding", coding);
    }
    res.set_content(std::move(body), call.contentType());
    return;
  }
  size_t total = call.replySize();
  auto parts = std::make_shared<std::vector<std::string>>(std::move(chunks));
  res.set_content_provider(total, call.contentType(), [parts](size_t offset, size_t, httplib::DataSink &sink) {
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

void answerPreflight(httplib::Response &res) {
  res.status = 204;
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Device-Id");
  res.set_header("Access-Control-Max-Age", "86400");
}

}  // namespace

int HttpServer::run() {
  std::unique_ptr<httplib::Server> server;
  if (!options_.tlsCert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
    if (!tls->is_valid()) {
      std::fprintf(stderr, "kestrin-service: cannot use the TLS certificate or key\n");
      return 1;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  size_t maxThreads = size_t(options_.maxThreads);
  server->new_task_queue = [maxThreads] { return new ElasticPool(16, maxThreads); };
  server->set_tcp_nodelay(true);
  server->set_keep_alive_max_count(10000);
  server->set_keep_alive_timeout(2);
  server->set_read_timeout(30);
  server->set_write_timeout(30);
  server->set_payload_max_length(kMaxDocBody);
  int listenSocket = -1;
  server->set_socket_options([&listenSocket](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket = sock;
  });
  auto handler = [this](const httplib::Request &req, httplib::Response &res) {
    applyCors(options_, req, res);
    if (req.method == "OPTIONS") return answerPreflight(res);
    HeaderList query(req.params.begin(), req.params.end());
    HeaderList headers(req.headers.begin(), req.headers.end());
    Call call(req.method, servicePath(req.path), std::move(query), std::move(headers), req.body, clientIp(options_, req));
    service_.handle(call);
    writeReply(call, req, res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Patch(".*", handler);
  server->Options(".*", handler);
  server->set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request &req, httplib::Response &res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    applyCors(options_, req, res);
    auto [error, message] = statusTexts(res.status, req.path);
    res.set_content(jsonError(error, message), kJsonType);
    return httplib::Server::HandlerResponse::Handled;
  }));
  server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
    res.status = 500;
    res.set_content(jsonError("INTERNAL", "服务端出错了，请稍后再试"), kJsonType);
  });
  int port = options_.port;
  if (port == 0) {
    port = server->bind_to_any_port(options_.host);
    if (port < 0) port = 0;
  } else if (!server->bind_to_port(options_.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "kestrin-service: cannot listen on %s:%d\n", options_.host.c_str(), options_.port);
    return 1;
  }
  if (listenSocket >= 0) ::listen(listenSocket, SOMAXCONN);
  std::thread([srv = server.get()] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig;
    sigwait(&set, &sig);
    srv->stop();
  }).detach();
  std::fprintf(stderr, "kestrin-service listening on %s://%s:%d (database: %s)\n", options_.tlsCert.empty() ? "http" : "https",
               options_.host.c_str(), port, service_.db->name().c_str());
  return server->listen_after_bind() ? 0 : 1;
}

}  // namespace kestrin
