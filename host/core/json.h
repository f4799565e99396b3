#pragma once
#include <nlohmann/json.hpp>

namespace kestrin {
// Insertion-ordered JSON: replies keep their members in the order the pages document them.
using Json = nlohmann::ordered_json;
}
