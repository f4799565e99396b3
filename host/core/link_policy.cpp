/*
 * Accepts a link only when it begins with one of four fixed prefixes.
 */
#include "link_policy.h"

namespace kestrin {

bool is_openable_link(std::string_view url) {
  for (std::string_view prefix : {"http://", "https://", "tel:", "mailto:"})
    if (url.starts_with(prefix)) return true;
  return false;
}

}  // namespace kestrin
