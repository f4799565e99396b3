#pragma once
#include <string>
#include <vector>

namespace kestrin {

// Runs "admin COMMAND …"; returns the process exit code.
int runAdmin(const std::vector<std::string> &args);

}  // namespace kestrin
