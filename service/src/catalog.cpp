/*
 * Loads the catalogue files of one folder and keeps the plain ones as finished reply strings, so
 * that serving one is a map lookup. load works through the table of plain files, then branding,
 * versions and quotes, whose shapes differ, and throws at the first file it cannot read, parse or
 * accept. It fills the members without a lock, so it must finish before other threads read them.
 */
#include "catalog.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrin {
namespace {

using Json = nlohmann::ordered_json;

Json readJson(const std::string &dir, const std::string &file) {
  std::ifstream in(dir + "/" + file);
  if (!in) throw std::runtime_error("cannot read " + dir + "/" + file);
  try {
    return Json::parse(in);
  } catch (const Json::exception &e) {
    throw std::runtime_error(dir + "/" + file + " is not valid JSON: " + e.what());
  }
}

// Each plain catalogue: file name, reply member, and the JSON type the member must have.
struct PlainCatalog {
  const char *name, *file, *member;
  bool isArray;
};
const PlainCatalog kPlain[] = {
    {"support", "support.json", "support", false},
    {"legal", "legal.json", "legal", false},
    {"fonts", "fonts.json", "fonts", true},
    {"checkin-icons", "checkin-icons.json", "icons", true},
    {"grade-levels", "grade-levels.json", "levels", true},
};

std::string textOf(const Json &j, const char *key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void Catalog::load(const std::string &dir) {
  dir_ = dir;
  for (const auto &c : kPlain) {
    Json content = readJson(dir, c.file);
    if (content.is_array() != c.isArray || !(content.is_array() || content.is_object()))
      throw std::runtime_error(dir + "/" + c.file + " must hold a JSON " + (c.isArray ? "array" : "object"));
    Json reply = {{"ok", true}};
    reply[c.member] = content;
    replies_[c.name] = reply.dump();
  }
  Json branding = readJson(dir, "branding.json");
  if (!branding.is_object()) throw std::runtime_error(dir + "/branding.json must hold a JSON object");
  Json brandingReply = {{"ok", true}};
  // The file's keys land beside ok at the top level, so a file with its own ok replaces the true
  // set above.
  brandingReply.update(branding);
  replies_["branding"] = brandingReply.dump();

  versions_ = readJson(dir, "version.json");
  if (!versions_.is_object()) throw std::runtime_error(dir + "/version.json must hold an object keyed by platform");

  Json quotes = readJson(dir, "quotes.json");
  if (!quotes.is_array()) throw std::runtime_error(dir + "/quotes.json must hold an array");
  for (const auto &q : quotes) {
    Quote quote{textOf(q, "text"), textOf(q, "author"), textOf(q, "origin"), textOf(q, "image")};
    // An entry that is not an object, or has no text, arrives here with an empty text and is
    // skipped.
    if (!quote.text.empty()) quotes_.push_back(std::move(quote));
  }
  // Counts the kept entries, and so also keeps the modulo in dailyQuoteIndex from dividing by
  // zero.
  if (quotes_.size() < 3) throw std::runtime_error(dir + "/quotes.json needs at least three sentences");
}

size_t Catalog::dailyQuoteIndex(const std::string &day) const {
  // Unsigned arithmetic wraps the same on every platform. A day of "10" would give 49 * 31 + 48 =
  // 1567, so index 7 among 10 quotes.
  uint32_t h = 0;
  for (unsigned char c : day) h = h * 31 + c;
  return h % quotes_.size();
}

}  // namespace kestrin
