// Catalogues: operator content from the data folder, the sentence of the day, and random
// sentences with a daily quota per device.
#include "clock.h"
#include "service.h"
#include <sodium.h>

namespace kestrin {
namespace {

// Answers catalogue requests from the content held by svc.catalog and hands out random sentences
// under two daily quotas. The plain handlers read the catalogue and reply at once. The random one
// first settles a device key, then checks both quotas, picks and records inside one write
// transaction. Both sentence handlers ask for the daily index with the same day key, which is how
// the random one knows what to avoid.
Json quoteJson(const Quote &q) {
  return {{"text", q.text}, {"author", q.author}, {"origin", q.origin}, {"image", q.image}};
}

void version(Service &svc, Call &call) {
  std::string platform = call.param("platform");
  const auto &versions = svc.catalog.versions();
  auto entry = versions.find(platform);
  // An unknown platform, or an entry that is not an object, falls back to "desktop"; if that is
  // unusable too, the reply is a bare ok.
  if (entry == versions.end() || !entry->is_object()) entry = versions.find("desktop");
  Json reply = {{"ok", true}};
  if (entry != versions.end() && entry->is_object()) reply.update(*entry);
  call.reply(reply);
}

void dailyQuote(Service &svc, Call &call) {
  std::string day = dayKey(nowMs(), svc.options.dayOffsetMinutes);
  // No device or identity enters into this choice: the index is asked for by the day key alone.
  const Quote &q = svc.catalog.quotes()[svc.catalog.dailyQuoteIndex(day)];
  call.reply({{"ok", true}, {"quote", quoteJson(q)}, {"source", "daily"}, {"date", day}});
}

// The prefixes keep the two kinds of key apart: a header of "uid:7" becomes "dev:uid:7" and cannot
// name an identity's own key.
std::string deviceKey(const Call &call) {
  std::string device = call.header("X-Device-Id");
  auto b = device.find_first_not_of(" \t"), e = device.find_last_not_of(" \t");
  device = b == std::string::npos ? "" : device.substr(b, std::min<size_t>(e - b + 1, 64));
  // Without the header the identity itself is the device.
  return device.empty() ? "uid:" + call.who().uid : "dev:" + device;
}

void randomQuote(Service &svc, Call &call) {
  int64_t now = nowMs();
  std::string day = dayKey(now, svc.options.dayOffsetMinutes);
  int64_t dayWindow = dayStart(now, svc.options.dayOffsetMinutes);
  std::string device = deviceKey(call);
  // A second count that follows the identity, so it carries on when the same identity shows up
  // with another device id.
  std::string uidKey = "quote-uid:" + call.who().uid;
  // The pick below rules out up to two indexes, so it relies on at least three sentences.
  const auto &quotes = svc.catalog.quotes();
  long limit = svc.options.limits["quote-device-per-day"];
  size_t today = svc.catalog.dailyQuoteIndex(day);
  int64_t used = 0;
  bool limited = false;
  size_t pick = 0;
  svc.db->write([&](Tx &tx) {
    QuoteUse use = quoteUse(tx, day, device);
    used = use.used;
    int64_t last = use.lastQuote;
    limited = used >= limit || counterValue(tx, uidKey, dayWindow) >= svc.options.limits["quote-uid-per-day"];
    // Leaving before the two records below means that a refused request uses up nothing.
    if (limited) return;
    // Never today's sentence nor the one this device got last.
    do pick = randombytes_uniform(uint32_t(quotes.size()));
    while (pick == today || int64_t(pick) == last);
    // Counts this pick in the reply: with 4 read and a limit of 10, it reports 5 used and 5
    // remaining.
    used += 1;
    recordQuote(tx, day, device, int64_t(pick));
    bumpCounter(tx, uidKey, dayWindow);
  });
  // used and remaining describe the device count alone, while limited also covers the identity's
  // count.
  Json reply = {{"ok", true}, {"limited", limited}, {"limit", limit}, {"used", used},
                {"remaining", std::max<int64_t>(0, limit - used)}};
  if (limited) {
    reply["message"] = "今日在线换句已用完";
  } else {
    reply["quote"] = quoteJson(quotes[pick]);
    reply["source"] = "service";
    reply["imageSource"] = quotes[pick].image.empty() ? "none" : "catalog";
  }
  call.reply(reply);
}

}  // namespace

void addCatalogRoutes(Service &svc) {
  // Catalogues are public: a dead token must not blank them.
  for (const char *name : {"branding", "support", "legal", "fonts", "checkin-icons", "grade-levels"}) {
    // Captured by value because the handler outlives this turn of the loop; a reference to n would
    // dangle.
    std::string n = name;
    svc.addRoute("GET", "/catalog/" + n, false, [&svc, n](Call &c) { c.replyText(svc.catalog.reply(n)); });
  }
  svc.addRoute("GET", "/catalog/version", false, [&svc](Call &c) { version(svc, c); });
  svc.addRoute("GET", "/catalog/quote", false, [&svc](Call &c) { dailyQuote(svc, c); });
  svc.addRoute("POST", "/catalog/quote/random", true, [&svc](Call &c) { randomQuote(svc, c); });
}

}  // namespace kestrin
