#pragma once
// Writes export files so that a failure never leaves a torn or partial file behind:
// the bytes go to a temporary file in the same folder, which then replaces the target.
#include <string>
#include <string_view>

#include "result.h"

namespace kestrin {

// Fails with the underlying error's description.
Result<> write_file_replacing(const std::string& path, std::string_view bytes);

}  // namespace kestrin
