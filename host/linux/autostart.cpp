#include "autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "identity.h"

namespace kestrin {
namespace embedded {
extern const unsigned char kDesktopEntry[];
}  // namespace embedded

namespace autostart {
namespace {

std::string entry_path() {
  g_autofree gchar* p = g_build_filename(g_get_user_config_dir(), "autostart",
                                         (std::string(kBundleId) + ".desktop").c_str(), nullptr);
  return p;
}

std::string own_executable() {
  g_autofree gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  return target ? target : "kestrin";
}

}  // namespace

std::string exec_line_for(const std::string& program) {
  // Quote the argument, then escape backslashes again for the string value; "%" is a field code.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

Result<> enable() {
  std::string path = entry_path();
  g_autofree gchar* dir = g_path_get_dirname(path.c_str());
  if (g_mkdir_with_parents(dir, 0700) != 0) return fail(std::string("无法设置开机启动：") + std::strerror(errno));
  g_autoptr(GError) error = nullptr;
  // The key belongs to the main group, which the actions' groups follow.
  std::string entry = desktop_entry_for(own_executable());
  auto main_group_end = entry.find("\n\n[");
  const char* autostart_key = "X-GNOME-Autostart-enabled=true\n";
  if (main_group_end == std::string::npos) entry += autostart_key;
  else entry.insert(main_group_end + 1, autostart_key);
  if (!g_file_set_contents(path.c_str(), entry.c_str(), -1, &error))
    return fail(std::string("无法设置开机启动：") + error->message);
  return Done{};
}

Result<> disable() {
  if (g_remove(entry_path().c_str()) != 0 && errno != ENOENT)
    return fail(std::string("无法取消开机启动：") + std::strerror(errno));
  return Done{};
}

bool is_enabled() { return g_file_test(entry_path().c_str(), G_FILE_TEST_EXISTS); }

std::string desktop_entry_for(const std::string& program) {
  std::string entry = reinterpret_cast<const char*>(embedded::kDesktopEntry);
  // The entry's own Exec and those of its actions (which add an option after the program).
  const std::string exec = exec_line_for(program);
  for (auto at = entry.find("@EXEC@"); at != std::string::npos; at = entry.find("@EXEC@", at + exec.size()))
    entry.replace(at, 6, exec);
  return entry;
}

}  // namespace autostart
}  // namespace kestrin
