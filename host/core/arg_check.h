#pragma once
// Argument checks for calls arriving from pages: every argument is checked before anything runs.
#include <span>
#include <string>

#include "json.h"
#include "result.h"

namespace kestrin {

enum class ArgType { Text, Number, Boolean, Object, Array, Any };

struct ArgSpec {
  const char* name;
  ArgType type;
  bool optional = false;
};

// Fails with the error text for the first bad argument. A null or absent record counts as an empty one.
Result<> check_args(const Json& args, std::span<const ArgSpec> specs);

}  // namespace kestrin
