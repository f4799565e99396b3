#pragma once
// The application's windows as the tray, the hotkeys and host events see them: by label
// ("main", "ball", "panel"). Calls on a label without a window do nothing.
#include <string>

#include "json.h"

namespace kestrin {

class Windows {
 public:
  virtual ~Windows() = default;
  virtual bool exists(const std::string& label) = 0;
  virtual bool visible(const std::string& label) = 0;
  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;
  // Delivers a host event to every listening page of every window.
  virtual void broadcast(const std::string& event, const Json& payload) = 0;
};

}  // namespace kestrin
