// The message center's service side: official notices, and each account's personal messages.
#include <algorithm>
#include <memory>

#include "clock.h"
#include "notices.h"
#include "service.h"
#include "social.h"
#include "store_notify.h"

namespace kestrin {
namespace {

// Serves official notices and personal messages. Notices are loaded once, when the routes are
// added, and each request filters that list by the current time; messages are read from the
// database for the caller's uid.
constexpr size_t kMaxNotices = 50;
constexpr int64_t kDefaultLimit = 50, kMaxLimit = 100;

int64_t limitParam(const Call &call) {
  std::string v = call.param("limit");
  // The length test keeps stoll within range. "0" gives 1 and "250" gives 100, while "abc" or
  // "1234567" gives the default of 50.
  if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return kDefaultLimit;
  return std::clamp<int64_t>(std::stoll(v), 1, kMaxLimit);
}

void messages(Service &svc, Call &call) {
  Json items = Json::array();
  if (call.who().type == "account") {
    for (const auto &m : listMessages(*svc.db, call.who().uid, limitParam(call), nowMs())) {
      Json item = {{"id", m.id}, {"type", m.type}, {"title", m.title}, {"body", m.body}, {"createdAt", m.createdAt}, {"read", m.read}};
      if (!m.shareId.empty()) item["shareId"] = m.shareId;
      items.push_back(std::move(item));
    }
  }
  call.reply({{"ok", true}, {"items", std::move(items)}});
}

void markRead(Service &svc, Call &call) {
  // Segment 2 is the {id} of the route, counting from 0. The caller's uid goes along with it, so
  // the id is not looked up alone.
  if (!markMessageRead(*svc.db, call.who().uid, pathSegment(call.path, 2), nowMs()))
    throw Refusal{404, "MESSAGE_NOT_FOUND", "消息不存在"};
  call.reply({{"ok", true}});
}

}  // namespace

void addNotifyRoutes(Service &svc) {
  // The handler below holds a share of this list, which keeps it alive after this function
  // returns.
  auto notices = std::make_shared<const std::vector<Notice>>(loadNotices(svc.catalog.dir()));
  svc.addRoute("GET", "/notify/list", true, [notices](Call &c) {
    c.reply({{"ok", true}, {"items", visibleNotices(*notices, nowMs(), kMaxNotices)}});
  });
  svc.addRoute("GET", "/notify/messages", true, [&svc](Call &c) { messages(svc, c); });
  svc.addRoute("POST", "/notify/messages/{id}/read", true, [&svc](Call &c) { markRead(svc, c); });
}

}  // namespace kestrin
