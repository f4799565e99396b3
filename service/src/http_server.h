// The HTTP side: routing, the reply convention, CORS, size limits and compression.
#pragma once
#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog.h"
#include "db.h"
#include "options.h"
#include "sms.h"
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

class Call {
 public:
  Call(const httplib::Request &req, httplib::Response &res, std::string path, std::string ip)
      : req(req), res(res), path(std::move(path)), ip(std::move(ip)) {}
  const httplib::Request &req;
  httplib::Response &res;
  std::string path;  // without the "/api" prefix
  std::string ip;
  std::optional<Identity> caller;  // set on routes that need a token

  // The body as a JSON object; an empty body counts as {}.
  Json jsonBody(size_t limit = kMaxJsonBody) const;
  void reply(const Json &body, int status = 200);
  void replyText(std::string json, int status = 200);  // already serialised JSON
  // prefix + middle + suffix as one reply, without joining a large middle into a new buffer
  // (unless it is to be compressed).
  void replyJoined(std::string prefix, std::string middle, std::string suffix);
  const Identity &who() const { return *caller; }
  std::string bearerToken() const;  // empty when none
};

// Typed members of a request body, refusing wrong types with 400.
std::string textMember(const Json &body, const char *name, bool required = true);
std::optional<int64_t> integerMember(const Json &body, const char *name);

struct Route {
  std::string method;
  std::string path;
  bool needsToken;
  std::function<void(Call &)> handler;
};

class Service {
 public:
  Service(Options options, std::unique_ptr<Db> db);
  int run();  // serves until SIGINT/SIGTERM

  Options options;
  std::unique_ptr<Db> db;
  Catalog catalog;
  Sms sms;
  std::string otpSecret;

 private:
  void addRoute(std::string method, std::string path, bool needsToken, std::function<void(Call &)> handler);
  void dispatch(const httplib::Request &req, httplib::Response &res);
  void serveStatic(Call &call);
  void serveUpload(Call &call);
  void applyCors(const httplib::Request &req, httplib::Response &res) const;
  std::string clientIp(const httplib::Request &req) const;
  void configure(httplib::Server &server);
  void startHousekeeping();

  std::vector<Route> routes_;
  int listenSocket_ = -1;
  friend void addAuthRoutes(Service &);
  friend void addSyncRoutes(Service &);
  friend void addCatalogRoutes(Service &);
  friend void addUploadRoutes(Service &);
  friend void addFeedbackRoutes(Service &);
};

void addAuthRoutes(Service &);
void addSyncRoutes(Service &);
void addCatalogRoutes(Service &);
void addUploadRoutes(Service &);
void addFeedbackRoutes(Service &);

}  // namespace kestrin
