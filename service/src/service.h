// The account service without its transport: the route table, the token check, refusals as
// JSON, static files and uploads, and the hourly housekeeping.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "call.h"
#include "catalog.h"
#include "housekeeping.h"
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

  // Byte cap over one identity's document and uploads.
  int64_t storageCap() const { return int64_t(options.limits["storage-mb"]) * 1024 * 1024; }
  int64_t accountTtlMs() const { return options.accountTokenTtlSeconds * 1000; }

  void addRoute(std::string method, std::string path, bool needsToken, std::function<void(Call &)> handler);
  // Answers one request; never throws.
  void handle(Call &call);
  // Starts the hourly clean-up; it stops and is joined when the service is destroyed.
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
  std::unique_ptr<Housekeeper> housekeeper_;  // declared last: stopped before anything it uses goes
};

// The refusal when an identity's document and pictures would pass its byte cap.
Refusal storageFull(const Service &svc);

void addAuthRoutes(Service &);
void addSyncRoutes(Service &);
void addCatalogRoutes(Service &);
void addUploadRoutes(Service &);
void addFeedbackRoutes(Service &);
void addInviteRoutes(Service &);
void addTaskRoutes(Service &);
void addNotifyRoutes(Service &);

}  // namespace kestrin
