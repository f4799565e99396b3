#include "linux_platform.h"

#include <gio/gio.h>

#include "desktop_app.h"
#include "notifications.h"
#include "secret_store.h"

namespace kestrin {

SecretOutcome LinuxPlatform::secret_lookup(const std::string& service, const std::string& account) {
  return secret_store::lookup(service, account);
}
SecretOutcome LinuxPlatform::secret_store(const std::string& service, const std::string& account,
                                          const std::string& secret) {
  return secret_store::store(service, account, secret);
}
SecretOutcome LinuxPlatform::secret_clear(const std::string& service, const std::string& account) {
  return secret_store::clear(service, account);
}

std::optional<std::string> LinuxPlatform::open_uri(const std::string& url) {
  // GIO starts the scheme's default handler directly with the URL as one argument; no shell runs.
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  std::string msg = error ? error->message : "没有可用的程序";
  g_clear_error(&error);
  return msg;
}

void LinuxPlatform::notify(const std::string& title, const std::string& body) { notifications::show(title, body); }

bool LinuxPlatform::window_exists(const std::string& label) { return app_.window(label) != nullptr; }

bool LinuxPlatform::window_visible(const std::string& label) {
  auto* w = app_.window(label);
  return w && gtk_widget_get_visible(GTK_WIDGET(w->window));
}

void LinuxPlatform::window_show(const std::string& label) {
  if (auto* w = app_.window(label)) gtk_widget_show(GTK_WIDGET(w->window));
}

void LinuxPlatform::window_hide(const std::string& label) {
  if (auto* w = app_.window(label)) gtk_widget_hide(GTK_WIDGET(w->window));
}

void LinuxPlatform::window_unminimize(const std::string& label) {
  if (auto* w = app_.window(label)) gtk_window_deiconify(w->window);
}

void LinuxPlatform::window_focus(const std::string& label) {
  if (auto* w = app_.window(label)) gtk_window_present_with_time(w->window, gtk_get_current_event_time());
}

void LinuxPlatform::emit_event(const std::string& name, const Json& payload) { app_.broadcast(name, payload); }

void LinuxPlatform::quit(int code) { app_.quit(code); }

}  // namespace kestrin
