#pragma once
// Argument checks for calls arriving from pages: every argument is checked before anything runs.
#include <optional>
#include <span>
#include <string>

#include "json.h"

namespace kestrin {

enum class ArgType { Text, Number, Boolean, Object, Array, Any };

struct ArgSpec {
  const char* name;
  ArgType type;
  bool optional = false;
};

// Returns the error text for the first bad argument, or nothing when all are acceptable.
// A null or absent argument record counts as an empty one.
std::optional<std::string> check_args(const Json& args, std::span<const ArgSpec> specs);

}  // namespace kestrin
