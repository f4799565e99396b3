// Versioned schema changes, applied in order at start. Each step is plain SQL written for both
// engines, with the few spellings that differ chosen per engine.
#pragma once
#include <string>
#include <vector>

namespace kestrin {

struct Migration {
  int version;
  std::vector<std::string> statements;
};

enum class Engine { Sqlite, Postgres };

std::vector<Migration> migrations(Engine engine);

}  // namespace kestrin
