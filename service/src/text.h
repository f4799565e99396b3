// Small text rules shared by the routes: trimming and cutting user text by code points.
#pragma once
#include <string>

namespace kestrin {

inline std::string trimmed(const std::string &s) {
  auto b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace kestrin
