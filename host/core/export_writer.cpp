/*
 * Puts the bytes into a newly created hidden file beside the target, then renames it over the
 * target once writing, flushing and closing have all succeeded. Empty paths, paths without a file
 * name and existing folders are refused before anything is created. A failure after creation
 * removes the temporary file and reports the error.
 */
#include "export_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace kestrin {
namespace fs = std::filesystem;
namespace {

std::string temp_name_beside(const fs::path& target) {
  std::random_device rd;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", rd());
  return (target.parent_path() / ("." + target.filename().string() + ".part-" + suffix)).string();
}

std::string describe_errno(int err) { return std::strerror(err); }

}  // namespace

Result<> write_file_replacing(const std::string& path, std::string_view bytes) {
  if (path.empty()) return fail("路径为空");
  fs::path target(path);
  if (target.filename().empty()) return fail("路径不是文件");
  std::error_code ec;
  if (fs::is_directory(target, ec)) return fail("目标是文件夹");

  std::string temp = temp_name_beside(target);
  // The "x" mode makes opening fail if the name already exists, so a repeated random suffix cannot
  // overwrite another file.
  FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) return fail(describe_errno(errno));
  // Replacing a file keeps its permissions: a private export must not become readable by all.
  if (auto old = fs::status(target, ec); !ec && fs::is_regular_file(old))
    fs::permissions(temp, old.permissions(), fs::perm_options::replace, ec);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // errno is saved at the first failure, because fclose and the cleanup below may change it.
  int write_err = errno;
  if (std::fflush(f) != 0 && written) { written = false; write_err = errno; }
  if (std::fclose(f) != 0 && written) { written = false; write_err = errno; }
  if (!written) {
    fs::remove(temp, ec);
    return fail(describe_errno(write_err));
  }
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(ec.message());
  }
  return Done{};
}

}  // namespace kestrin
