/*
 * Connects the core's platform requests to the Linux services behind them. Secret calls pass
 * straight through with this object's folder added and the answer callback moved along, so results
 * reach the caller through that callback. Hotkeys all go to one backend, chosen in the constructor
 * and kept for the object's life.
 */
#include "linux_platform.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "display_kind.h"
#include "notifications.h"
#include "portal_hotkeys.h"
#include "x11_hotkeys.h"

namespace kestrin {

LinuxPlatform::LinuxPlatform(secret_store::Folder secrets, HotkeyBackend::PressHandler on_hotkey,
                             HotkeyBackend::ChangeHandler on_hotkeys_changed)
    : secrets_(std::move(secrets)) {
  // The display must be open by now, since the choice depends on it. X11Hotkeys takes only the
  // press handler; the change handler is for the portal, whose desktop answers later.
  if (on_x11())
    hotkeys_ = std::make_unique<X11Hotkeys>(std::move(on_hotkey));
  else
    hotkeys_ = std::make_unique<PortalHotkeys>(std::move(on_hotkey), std::move(on_hotkeys_changed));
}

void LinuxPlatform::secret_lookup(const std::string& service, const std::string& account,
                                  SecretAnswer<std::optional<std::string>> answer) {
  secret_store::lookup(secrets_, service, account, std::move(answer));
}
void LinuxPlatform::secret_store(const std::string& service, const std::string& account, const std::string& secret,
                                 SecretAnswer<> answer) {
  secret_store::store(secrets_, service, account, secret, std::move(answer));
}
void LinuxPlatform::secret_clear(const std::string& service, const std::string& account, SecretAnswer<bool> answer) {
  secret_store::clear(secrets_, service, account, std::move(answer));
}

Result<> LinuxPlatform::open_uri(const std::string& url) {
  // GIO starts the scheme's default handler directly with the URL as one argument; no shell runs.
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return Done{};
  return fail(error ? error->message : "没有可用的程序");
}

void LinuxPlatform::notify(const std::string& title, const std::string& body) { notifications::show(title, body); }

// Needs a running main loop. gtk_main_quit() only asks that loop to end, so control returns to the
// caller first; the code is stored for exit_code() to hand out afterwards.
void LinuxPlatform::quit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

}  // namespace kestrin
