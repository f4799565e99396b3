/*
 * Tests replacing a file as a whole: the new content, the kept mode, and no leftovers after
 * success or failure. Each test works in its own temporary folder and counts the entries, which
 * would reveal a stray temporary file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "export_writer.h"

using kestrin::write_file_replacing;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/kestrin-export-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    // Deleting entries needs write permission on the folder, so the owner's rights are restored
    // first.
    fs::permissions(path, fs::perms::owner_all);
    fs::remove_all(path);
  }
  size_t entries() const { return std::distance(fs::directory_iterator(path), fs::directory_iterator()); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(ExportWriter, ReplacesExistingFileWhole) {
  TempDir dir;
  fs::path file = dir.path / "kestrin-export-2026-12-15.csv";
  // Far longer than the new content, so an overwrite without truncation would leave a visible
  // tail.
  std::ofstream(file) << std::string(10000, 'x');
  ASSERT_TRUE(write_file_replacing(file.string(), "short"));
  EXPECT_EQ(read(file), "short");
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(ExportWriter, FailuresLeaveNothingBehind) {
  TempDir dir;
  EXPECT_FALSE(write_file_replacing((dir.path / "no" / "such" / "x.csv").string(), "x"));
  EXPECT_FALSE(write_file_replacing(dir.path.string(), "x"));  // a folder is not a file
  EXPECT_FALSE(write_file_replacing("", "x"));
  EXPECT_EQ(dir.entries(), 0u);
}

// A folder without write permission. Root ignores permissions, so the write runs as "nobody" there.
TEST(ExportWriter, ReadOnlyFolderIsRefused) {
  TempDir dir;
  fs::path locked = dir.path / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // mkdtemp creates the folder for its owner only. Without this, "nobody" could not even enter it,
  // and the refusal would not come from the locked folder.
  fs::permissions(dir.path, fs::perms::all);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A child process does the write because dropping root cannot be undone; its exit code is 0 for
  // refused, 1 for written and 3 if the user change failed.
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    auto written = write_file_replacing((locked / "x.csv").string(), "data");
    std::string msg = written ? "" : written.error();
    (void)!write(fds[1], msg.data(), msg.size());
    // Leaves without running destructors, so the child does not delete the folder the parent still
    // uses.
    _exit(written ? 1 : 0);
  }
  // While the parent held this end open, read would never see end of file if the child wrote
  // nothing.
  close(fds[1]);
  char buf[256] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was not refused";
  EXPECT_GT(n, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 0);
}

TEST(ExportWriter, ReplacingKeepsTheOldFilesMode) {
  TempDir dir;
  const std::pair<fs::perms, const char*> cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write, "private.csv"},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, "group.csv"},
  };
  for (const auto& [mode, name] : cases) {
    fs::path target = dir.path / name;
    std::ofstream(target) << "old";
    // Sets exactly this mode whatever the umask gave the new file, so the later check compares
    // with a known value.
    fs::permissions(target, mode, fs::perm_options::replace);
    ASSERT_TRUE(write_file_replacing(target.string(), "new"));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), mode) << name;
  }
}
