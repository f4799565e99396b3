#pragma once
// The bridge's tables: one per message kind ("command", "shell"), one row per operation with its
// name, its argument checks and its handler, so that an operation is named once on the host side.
#include <span>
#include <string>
#include <string_view>

#include "arg_check.h"
#include "json.h"
#include "result.h"

namespace kestrin {

// Finds the row named `name` and checks the arguments against it; `unknown` is the rejection
// text's prefix for a name the table does not have.
template <class Row>
Result<const Row*> find_checked(std::span<const Row> table, std::string_view name, const Json& args,
                                const char* unknown) {
  for (const Row& row : table) {
    if (name != row.name) continue;
    if (auto checked = check_args(args, row.args); !checked) return fail(checked.error());
    return &row;
  }
  return fail(unknown + std::string(name));
}

}  // namespace kestrin
