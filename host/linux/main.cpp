// Kestrin's desktop host on Linux: GTK 3 windows showing the embedded pages in WebKitGTK.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include "desktop_app.h"
#include "identity.h"
#include "options.h"
#include "single_instance.h"

namespace {

int fail(const std::string& description) {
  std::fprintf(stderr, "启动%s时出错：%s\n", kestrin::kProductName, description.c_str());
  return 1;
}

kestrin::InstanceRequest launch_request(const kestrin::Options& options) {
  kestrin::InstanceRequest request;
  if (!options.action.empty()) request.action = options.action;
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* token = g_getenv(name); token && *token) {
      request.activation_token = token;
      break;
    }
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  kestrin::Options options;
  if (auto parsed = kestrin::parse_options(argc, argv, options); !parsed) return fail(parsed.error());
  if (options.help) {
    std::fputs(kestrin::usage_text().c_str(), stdout);
    return 0;
  }
  // A second start with the same data folder hands its request to the running copy and ends here.
  auto role = kestrin::SingleInstance::claim(options.data_dir, launch_request(options));
  if (!role) return fail(role.error());
  if (*role == kestrin::SingleInstance::Role::Forwarded) return 0;

  g_set_prgname("kestrin");
  g_set_application_name(kestrin::kProductName);
  if (!gtk_init_check(nullptr, nullptr)) return fail("无法连接到图形桌面");

  kestrin::DesktopApp app(std::move(options));
  if (auto started = app.start(); !started) return fail(started.error());
  kestrin::SingleInstance::listen([&app](const kestrin::InstanceRequest& r) { app.on_request(r); });
  // A session logout or service manager stop ends the application like the tray's quit entry.
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(sig, +[](gpointer a) {
      static_cast<kestrin::DesktopApp*>(a)->quit(0);
      return G_SOURCE_REMOVE;
    }, &app);
  return app.run();
}
