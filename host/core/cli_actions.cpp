/*
 * Finds a CLI_ACTIONS row by exact option or name; the pointer refers to the static table, nullptr
 * means no match.
 */
#include "cli_actions.h"

namespace kestrin {

const CliAction* cli_action_for_option(std::string_view option) {
  for (const auto& a : CLI_ACTIONS)
    if (option == a.option) return &a;
  return nullptr;
}

const CliAction* cli_action_named(std::string_view name) {
  for (const auto& a : CLI_ACTIONS)
    if (name == a.name) return &a;
  return nullptr;
}

}  // namespace kestrin
