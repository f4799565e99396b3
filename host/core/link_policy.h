#pragma once
#include <string_view>

namespace kestrin {

// Only web, telephone and mail links leave the application, matched with exact case.
bool is_openable_link(std::string_view url);

}  // namespace kestrin
