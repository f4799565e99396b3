#pragma once
// One running copy per user and data folder. The first copy holds a lock in the data folder and
// listens on a socket in the user's runtime folder; a later start with the same data folder asks
// it to bring its main window forward and then ends. Copies with other data folders are not affected.
#include <functional>
#include <memory>
#include <string>

#include "result.h"

namespace kestrin {

class SingleInstance {
 public:
  enum class Role { First, Forwarded };

  // Takes the data folder's lock, or, when another copy holds it, asks that copy to show its
  // main window (waiting a few seconds for a copy that is still starting). Fails when neither works.
  static Result<Role> claim(const std::string& data_dir);

  // The first copy: `on_show` runs on the event loop for every later start.
  static void listen(std::function<void()> on_show);
};

}  // namespace kestrin
