/*
 * Takes a request through to its reply. The constructor prepares the shared parts and fills the
 * route table; handle() then wraps route(), so that a refusal or failure thrown further down
 * becomes a JSON reply. route() sends /static/ and /uploads/ paths to their own readers and
 * matches other paths against routes_, checking the token where the route asks for one before its
 * handler runs. startHousekeeping() sets off the repeated clean-up, which works on the same db and
 * options.
 */
#include "service.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "clock.h"
#include "crypto.h"

namespace kestrin {
namespace {

// The lookup is exact and case-sensitive: an extension not listed here, ".PNG" included, is
// answered with 404.
const std::map<std::string, std::string> kStaticTypes = {
    {".svg", "image/svg+xml"},  {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},    {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"},
    {".otf", "font/otf"},       {".json", "application/json; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
};

// Splits on "/" and refuses empty segments and those that start with a dot, which covers "..":
// "a//b", "../x" and "img/.git" all fail. serveStatic() needs this check before it joins the path
// to a folder.
bool safeRelativePath(const std::string &rel) {
  if (rel.empty() || rel.front() == '/') return false;
  if (rel.find('\\') != std::string::npos || rel.find('\0') != std::string::npos) return false;
  std::stringstream parts(rel);
  for (std::string seg; std::getline(parts, seg, '/');)
    if (seg.empty() || seg == "." || seg == ".." || seg.front() == '.') return false;
  return true;
}

// A route path matches segment by segment; "{id}" stands for any one non-empty segment.
bool routeMatches(const std::string &pattern, const std::string &path) {
  if (pattern.find('{') == std::string::npos) return pattern == path;
  size_t p = 0, q = 0;
  while (p < pattern.size() && q < path.size()) {
    // For "/tasks/{id}/done" and "/tasks/42/done" both indexes reach 7; p then jumps to 11 and q
    // to 9, and "/done" is compared character by character. An empty segment gives end == q and
    // fails.
    if (pattern.compare(p, 4, "{id}") == 0) {
      size_t end = path.find('/', q);
      if (end == q) return false;
      q = end == std::string::npos ? path.size() : end;
      p += 4;
    } else if (pattern[p++] != path[q++]) {
      return false;
    }
  }
  // Both must be used up, or a path that merely starts like the pattern would match.
  return p == pattern.size() && q == path.size();
}

Json errorBody(const std::string &error, const std::string &message) {
  return {{"ok", false}, {"error", error}, {"message", message}};
}

}  // namespace

// The body reads options, not opts, which has already been moved from.
Service::Service(Options opts, std::unique_ptr<Db> database) : options(std::move(opts)), db(std::move(database)) {
  catalog.load(options.dataDir);
  sms.configure(options.sms);
  otpSecret = sharedSecret(*db, "otp-secret");
  dummyPasswordHash();  // made now, so that no sign-in pays for it
  addAuthRoutes(*this);
  addSyncRoutes(*this);
  addCatalogRoutes(*this);
  addUploadRoutes(*this);
  addFeedbackRoutes(*this);
  addInviteRoutes(*this);
  addTaskRoutes(*this);
  addNotifyRoutes(*this);
}

Refusal storageFull(const Service &svc) {
  std::string cap = std::to_string(svc.options.limits["storage-mb"]);
  return Refusal{507, "STORAGE_FULL", "存储空间已满（上限 " + cap + " MB），请清理后再试"};
}

// route() keeps a pointer into routes_ while a handler runs, and growing the vector would
// invalidate it, so add routes before requests are served.
void Service::addRoute(std::string method, std::string path, bool needsToken, std::function<void(Call &)> handler) {
  routes_.push_back({std::move(method), std::move(path), needsToken, std::move(handler)});
}

void Service::handle(Call &call) {
  try {
    route(call);
  } catch (const Refusal &r) {
    Json body = errorBody(r.error, r.message);
    // update() overwrites equal keys, so an extra field wins over the standard ones.
    body.update(r.extra);
    call.reply(body, r.status);
  } catch (const DbUnavailable &e) {
    std::fprintf(stderr, "[db] %s\n", e.what());
    call.reply(errorBody("UNAVAILABLE", "服务暂时不可用，请稍后再试"), 503);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "[error] %s %s: %s\n", call.method.c_str(), call.path.c_str(), e.what());
    call.reply(errorBody("INTERNAL", "服务端出错了，请稍后再试"), 500);
  }
}

void Service::route(Call &call) {
  const std::string &path = call.path;
  if (path.rfind("/static/", 0) == 0 || path.rfind("/uploads/", 0) == 0) {
    if (call.method != "GET" && call.method != "HEAD") throw Refusal{405, "METHOD_NOT_ALLOWED", "不支持该请求方法"};
    if (path.rfind("/static/", 0) == 0) serveStatic(call);
    else serveUpload(call);
    return;
  }
  const Route *match = nullptr;
  std::string allowed;
  // The loop doesn't stop at a match: it collects the methods of each route on this path for the
  // Allow header, and the last fitting route wins.
  for (const auto &r : routes_) {
    if (!routeMatches(r.path, path)) continue;
    allowed += (allowed.empty() ? "" : ", ") + r.method;
    if (r.method == call.method || (call.method == "HEAD" && r.method == "GET")) match = &r;
  }
  if (!match && allowed.empty()) throw Refusal{404, "NOT_FOUND", "接口不存在"};
  // The path exists but not for this method: with GET and POST routes, a DELETE gets "Allow: GET,
  // POST, OPTIONS".
  if (!match) {
    call.setHeader("Allow", allowed + ", OPTIONS");
    throw Refusal{405, "METHOD_NOT_ALLOWED", "不支持该请求方法"};
  }
  // The caller is filled in before the handler runs, because handlers such as upload() read it
  // through call.who().
  if (match->needsToken) {
    call.caller = authenticate(*db, call.bearerToken(), nowMs());
    if (!call.caller) throw Refusal{401, "UNAUTHORIZED", "登录已过期，请重新登录"};
  }
  match->handler(call);
}

void Service::serveStatic(Call &call) {
  std::string rel = call.path.substr(8);
  if (!safeRelativePath(rel)) throw Refusal{404, "NOT_FOUND", "文件不存在"};
  auto file = std::filesystem::path(catalog.dir()) / "static" / rel;
  auto ext = file.extension().string();
  auto type = kStaticTypes.find(ext);
  // With an error code passed in, a file system error makes is_regular_file() return false instead
  // of throwing, so it ends as 404 and not as 500.
  std::error_code ec;
  if (type == kStaticTypes.end() || !std::filesystem::is_regular_file(file, ec)) throw Refusal{404, "NOT_FOUND", "文件不存在"};
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  call.setHeader("Cache-Control", "public, max-age=3600");
  call.setHeader("X-Content-Type-Options", "nosniff");
  call.replyBytes(type->second, std::move(bytes));
}

void Service::serveUpload(Call &call) {
  auto upload = findUpload(*db, call.path);
  if (!upload) throw Refusal{404, "NOT_FOUND", "文件不存在"};
  // 31536000 seconds is 365 days. Such long caching works because upload() gives each picture a
  // new random path, so new content never needs an old address.
  call.setHeader("Cache-Control", "public, max-age=31536000, immutable");
  call.setHeader("X-Content-Type-Options", "nosniff");
  call.replyBytes(std::move(upload->contentType), std::move(upload->bytes));
}

void Service::startHousekeeping() {
  constexpr int64_t day = 86400000;
  housekeeper_ = std::make_unique<Housekeeper>([this] {
    // Caught here so that a failed round is only logged and does not reach the Housekeeper.
    try {
      int64_t now = nowMs();
      // Limits given in days become milliseconds. day is 64 bits wide because 30 days is already
      // 2,592,000,000, more than a signed 32-bit number holds.
      HousekeepingRules rules{options.limits["upload-grace-days"] * day, options.limits["anon-idle-days"] * day,
                              dayKey(now - 2 * day, options.dayOffsetMinutes)};
      auto report = housekeeping(*db, now, rules);
      std::fprintf(stderr, "[housekeeping] removed %lld unreferenced pictures and %lld idle anonymous identities\n",
                   (long long)report.uploads, (long long)report.identities);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "[housekeeping] %s\n", e.what());
    }
  });
}

}  // namespace kestrin
