// Hourly clean-up: expired codes, old counters and tokens, pictures no document refers to any
// more, and anonymous identities nobody has written with for a long time.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "db.h"

namespace kestrin {

struct HousekeepingRules {
  int64_t uploadGraceMs;  // an unreferenced picture younger than this stays
  int64_t anonIdleMs;     // an anonymous identity without writes for this long goes, with its data
  std::string oldestQuoteDay;
};

struct HousekeepingReport {
  int64_t uploads = 0, identities = 0;
};
HousekeepingReport housekeeping(Db &db, int64_t now, const HousekeepingRules &rules);

// Runs `pass` at once and then every hour on its own thread until destroyed; the destructor
// stops and joins the thread, so nothing it uses can be gone while it runs.
class Housekeeper {
 public:
  explicit Housekeeper(std::function<void()> pass);
  ~Housekeeper();
  Housekeeper(const Housekeeper &) = delete;
  Housekeeper &operator=(const Housekeeper &) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kestrin
