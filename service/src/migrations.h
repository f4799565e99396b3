// Versioned schema changes, applied in order at start. Each step is plain SQL written for both
// engines, with the few spellings that differ chosen per engine.
#pragma once
#include <string>
#include <vector>

#include "db.h"

namespace kestrin {

struct Migration {
  int version;
  std::vector<std::string> statements;
};

std::vector<Migration> migrations(Engine engine);

// Applies the steps not yet applied, in one write transaction.
void migrate(Db &db);

}  // namespace kestrin
