#include "autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "identity.h"

namespace kestrin::autostart {
namespace {

std::string entry_path() {
  gchar* p = g_build_filename(g_get_user_config_dir(), "autostart", (std::string(kBundleId) + ".desktop").c_str(),
                              nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

std::string own_executable() {
  gchar* target = g_file_read_link("/proc/self/exe", nullptr);
  std::string out = target ? target : "kestrin";
  g_free(target);
  return out;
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

std::optional<std::string> enable() {
  std::string path = entry_path();
  gchar* dir = g_path_get_dirname(path.c_str());
  int made = g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  if (made != 0) return std::string("无法设置开机启动：") + std::strerror(errno);
  std::string entry = std::string("[Desktop Entry]\nType=Application\nName=") + kProductName +
                      "\nExec=" + exec_line_for(own_executable()) + "\nX-GNOME-Autostart-enabled=true\n";
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), entry.c_str(), -1, &error)) {
    std::string msg = std::string("无法设置开机启动：") + error->message;
    g_error_free(error);
    return msg;
  }
  return std::nullopt;
}

std::optional<std::string> disable() {
  if (g_remove(entry_path().c_str()) != 0 && errno != ENOENT)
    return std::string("无法取消开机启动：") + std::strerror(errno);
  return std::nullopt;
}

bool is_enabled() { return g_file_test(entry_path().c_str(), G_FILE_TEST_EXISTS); }

}  // namespace kestrin::autostart
