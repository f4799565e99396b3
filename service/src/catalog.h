// Operator-editable catalogue content, read from the data folder at start.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrin {

struct Quote {
  std::string text, author, origin, image;
};

class Catalog {
 public:
  // Reads every catalogue file of dir; throws std::runtime_error naming a file that is broken.
  void load(const std::string &dir);

  const std::string &dir() const { return dir_; }
  // The serialised reply of a plain catalogue ("branding", "support", …), ready to send.
  const std::string &reply(const std::string &name) const { return replies_.at(name); }
  const nlohmann::ordered_json &versions() const { return versions_; }
  const std::vector<Quote> &quotes() const { return quotes_; }
  // Index of the sentence of the day for a "YYYY-MM-DD" date; the same for everyone.
  size_t dailyQuoteIndex(const std::string &day) const;

 private:
  std::string dir_;
  std::map<std::string, std::string> replies_;
  nlohmann::ordered_json versions_;
  std::vector<Quote> quotes_;
};

}  // namespace kestrin
