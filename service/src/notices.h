// Official notices the operator publishes in the catalogue folder's notices.json.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrin {

struct Notice {
  nlohmann::ordered_json item;  // id, type, title, summary, content, timestamp, route
  int64_t sortTime = 0;         // the timestamp as ms, for ordering
  int64_t from = 0, until = 0;  // shown while from <= now < until; 0 = no bound
};

// Reads DIR/notices.json; none when the file is absent. Throws std::runtime_error naming the file
// when it is broken, as the other catalogue files do.
std::vector<Notice> loadNotices(const std::string &dir);
// The notices shown at `now`, newest first, at most `limit`.
nlohmann::ordered_json visibleNotices(const std::vector<Notice> &all, int64_t now, size_t limit);

}  // namespace kestrin
