// Versioned schema changes, applied in order at start. Each step is plain SQL written for both
// engines; BLOB is spelled per engine.
#pragma once
#include <string>
#include <vector>

namespace kestrin {

struct Migration {
  int version;
  std::vector<std::string> statements;
};

// The steps with the binary column type of the engine ("BLOB" or "BYTEA").
std::vector<Migration> migrations(const std::string &blobType);

}  // namespace kestrin
