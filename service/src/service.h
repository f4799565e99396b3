// The account service without its transport: the route table, the token check, refusals as
// JSON, static files and uploads, and the hourly housekeeping.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "call.h"
#include "catalog.h"
#include "db.h"
#include "options.h"
#include "sms.h"
#include "store.h"

namespace kestrin {

struct Route {
  std::string method;
  std::string path;
  bool needsToken;
  std::function<void(Call &)> handler;
};

class Service {
 public:
  Service(Options options, std::unique_ptr<Db> db);

  void addRoute(std::string method, std::string path, bool needsToken, std::function<void(Call &)> handler);
  // Answers one request; never throws.
  void handle(Call &call);
  void startHousekeeping();

  Options options;
  std::unique_ptr<Db> db;
  Catalog catalog;
  Sms sms;
  std::string otpSecret;

 private:
  void route(Call &call);
  void serveStatic(Call &call);
  void serveUpload(Call &call);

  std::vector<Route> routes_;
};

void addAuthRoutes(Service &);
void addSyncRoutes(Service &);
void addCatalogRoutes(Service &);
void addUploadRoutes(Service &);

}  // namespace kestrin
