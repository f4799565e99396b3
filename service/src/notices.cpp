/*
 * Reads the operator's notices from disk into normalised, sorted records, and picks from them what
 * is visible at a given moment. Loading does the checking and ordering, so selection is a single
 * pass that relies on the order it receives.
 */
#include "notices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrin {
namespace {

using Json = nlohmann::ordered_json;

// A missing or non-integer field reads as 0, which for from and until means no bound.
int64_t msOf(const Json &item, const char *name) {
  auto it = item.find(name);
  return it != item.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::string textOf(const Json &item, const char *name) {
  auto it = item.find(name);
  return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::vector<Notice> loadNotices(const std::string &dir) {
  auto file = std::filesystem::path(dir) / "notices.json";
  std::error_code ec;
  // With an error code, a failed check also counts as absent instead of throwing.
  if (!std::filesystem::exists(file, ec)) return {};
  std::ifstream in(file);
  // Exceptions are off, so bad syntax gives a discarded value, reported below with the file name.
  Json root = Json::parse(in, nullptr, false);
  auto list = root.is_object() ? root.find("notices") : root.end();
  if (root.is_discarded() || list == root.end() || !list->is_array())
    throw std::runtime_error(file.string() + ": expected {\"notices\": [...]} in JSON");
  std::vector<Notice> out;
  for (const auto &n : *list) {
    // One entry without an id is skipped; the others still load.
    if (!n.is_object() || textOf(n, "id").empty()) continue;
    Json content = Json::array();
    if (auto c = n.find("content"); c != n.end() && c->is_array())
      for (const auto &line : *c)
        if (line.is_string()) content.push_back(line);
    Json item = {{"id", textOf(n, "id")},          {"type", textOf(n, "type").empty() ? "system" : textOf(n, "type")},
                 {"title", textOf(n, "title")},    {"summary", textOf(n, "summary")},
                 {"content", std::move(content)},  {"timestamp", msOf(n, "timestamp")},
                 {"route", textOf(n, "route")}};
    out.push_back({std::move(item), msOf(n, "timestamp"), msOf(n, "from"), msOf(n, "until")});
  }
  // Notices with equal timestamps keep their order in the file.
  std::stable_sort(out.begin(), out.end(), [](const Notice &a, const Notice &b) { return a.sortTime > b.sortTime; });
  return out;
}

Json visibleNotices(const std::vector<Notice> &all, int64_t now, size_t limit) {
  Json items = Json::array();
  for (const auto &n : all) {
    if (items.size() == limit) break;
    // With from 100 and until 200, a notice shows at 100 and 199 but not at 200. Hidden ones don't
    // count towards the limit.
    if ((n.from && now < n.from) || (n.until && now >= n.until)) continue;
    items.push_back(n.item);
  }
  return items;
}

}  // namespace kestrin
