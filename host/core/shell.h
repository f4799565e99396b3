#pragma once
// Everything the pages' shell operations ask of the desktop: the windows and their geometry,
// the save dialog and start at login. The bridge's shell table (shell_table.h) checks every call
// before it reaches an implementation of this interface.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "result.h"
#include "window_options.h"
#include "windows.h"

namespace kestrin {

// Positions and sizes in physical pixels.
struct Point {
  int x = 0, y = 0;
};
struct Monitor {
  Point position;
  int width = 0, height = 0;
  int scale = 1;
};
Json to_json(const Point& p);
Json to_json(const Monitor& m);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
struct SaveRequest {
  std::string proposed_name;  // a file name only; any folder part is dropped
  std::vector<FileFilter> filters;
};
// The chosen path, or nothing when the user cancelled.
using SaveAnswer = std::function<void(std::optional<std::string>)>;

class Shell : public Windows {
 public:
  // Fails when the label is taken or unknown, or the page is not one of the application's.
  virtual Result<> create_window(const std::string& label, const WindowOptions& options) = 0;
  // Closing "main" hides it; other windows go away.
  virtual void close(const std::string& label) = 0;
  virtual void minimize(const std::string& label) = 0;
  virtual bool is_maximized(const std::string& label) = 0;
  virtual void toggle_maximize(const std::string& label) = 0;
  virtual bool is_minimized(const std::string& label) = 0;
  virtual void set_always_on_top(const std::string& label, bool on) = 0;
  virtual void set_size(const std::string& label, int width, int height) = 0;  // logical pixels
  virtual Point outer_position(const std::string& label) = 0;
  virtual void set_position(const std::string& label, Point physical) = 0;
  virtual int scale_factor(const std::string& label) = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& label) = 0;
  virtual std::vector<Monitor> all_monitors() = 0;
  virtual void start_dragging(const std::string& label) = 0;

  // Asks the user where to save, over the window `caller`; `answer` runs once, later.
  virtual void save_dialog(const std::string& caller, const SaveRequest& request, SaveAnswer answer) = 0;

  virtual Result<> enable_autostart() = 0;
  virtual Result<> disable_autostart() = 0;
  virtual bool autostart_enabled() = 0;
};

}  // namespace kestrin
