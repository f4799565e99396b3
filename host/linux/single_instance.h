#pragma once
// One running copy per user and data folder. The first copy holds a lock in the data folder and
// listens on a socket in the user's runtime folder; a later start with the same data folder hands
// it a request (bring the main window forward, or a command-line action) and then ends. Copies
// with other data folders are not affected.
#include <functional>
#include <string>

#include "result.h"

namespace kestrin {

// What a later start asks of the running copy. `action` is a command-line action name ("show"
// for a plain start); `activation_token` is the launcher's focus token (XDG_ACTIVATION_TOKEN or
// DESKTOP_STARTUP_ID), which lets the running copy raise its window where the desktop asks for one.
struct InstanceRequest {
  std::string action = "show";
  std::string activation_token;
};

class SingleInstance {
 public:
  enum class Role { First, Forwarded };

  // Takes the data folder's lock, or, when another copy holds it, hands `request` to that copy
  // (waiting a few seconds for a copy that is still starting). Fails when neither works.
  static Result<Role> claim(const std::string& data_dir, const InstanceRequest& request);

  // The first copy: `on_request` runs on the event loop for every later start.
  static void listen(std::function<void(const InstanceRequest&)> on_request);

  // The request line as it travels, and its reading; a line that is not a known request gives nothing.
  static std::string encode(const InstanceRequest& request);
  static bool decode(std::string_view line, InstanceRequest& out);
};

}  // namespace kestrin
