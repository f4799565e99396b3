/*
 * Carries out the shell operations that pages request. run_shell_call finds the row for a name,
 * lets checked_row apply every check, and only then hands a Call to the row's function, which
 * talks to the Shell and answers. Most operations answer before returning, but the save dialog
 * answers from a callback and also records the chosen path as an export grant. Because checks come
 * first, the row functions read their arguments without testing them again.
 */
#include "shell_table.h"

#include <cmath>

#include "bridge_table.h"
#include "export_grants.h"
#include "identity.h"
#include "shell.h"

namespace kestrin {
namespace {

// Bundles references for one operation and owns nothing. It is valid only while the row's function
// runs, so work that finishes later has to copy what it needs, above all the answer.
struct Call {
  Shell& shell;
  ExportGrants& grants;
  const std::string& caller;
  const Json& args;
  ShellAnswer& answer;

  std::string label() const { return args["label"].get<std::string>(); }
  void done() { answer(Json(nullptr)); }
};

// A row that sets on_existing_window must also declare "label" in its arguments, since checked_row
// reads that member to ask the shell about the window. The optional check runs before that
// question and sees arguments whose types have been checked.
struct ShellRow {
  const char* name;
  std::span<const ArgSpec> args;
  void (*run)(Call&);
  bool on_existing_window = false;  // the window named by "label" must exist
  Result<> (*check)(const Json& args) = nullptr;  // checks beyond the argument types
};

// Window events the host sends itself use the reserved "kestrin:" prefix.
Result<> check_event_name(const Json& args) {
  std::string event = args["event"];
  if (event.starts_with("kestrin:")) return fail("参数错误：保留的事件名 " + event);
  return Done{};
}

// Sizes must be positive and finite; the backend fits them to the monitor's work area.
Result<> check_window_sizes(const Json& record) {
  for (const char* key : {"width", "height"}) {
    // Serves both window options, where either size may be left out, and the setSize arguments. A
    // missing or non-numeric member is skipped here and left to the type check.
    if (!record.contains(key) || !record[key].is_number()) continue;
    double d = record[key].get<double>();
    // The finiteness test comes first so that to_pixels never receives an infinity or NaN. The
    // minimum applies to the converted value, since that is what setSize passes on.
    if (!std::isfinite(d) || to_pixels(d) < 1) return fail("参数错误：窗口尺寸必须大于 0");
  }
  return Done{};
}

Result<> check_window_options(const Json& args) {
  const Json& options = args["options"];
  // The type check has to come first, because the size and page checks below skip members of
  // another type instead of rejecting them.
  if (auto checked = check_args(options, window_option_specs()); !checked) return checked;
  if (auto checked = check_window_sizes(options); !checked) return checked;
  if (options.contains("url") && options["url"].is_string() && !page_url_for(options["url"].get<std::string>()))
    return fail("参数错误：页面地址必须是应用内的页面");
  return Done{};
}

Result<> check_size(const Json& args) { return check_window_sizes(args); }

Result<> check_position(const Json& args) {
  for (const char* key : {"x", "y"})
    if (!std::isfinite(args[key].get<double>())) return fail("参数错误：位置无效");
  return Done{};
}

int rounded(const Json& v) { return to_pixels(v.get<double>()); }

// Builds the dialog request leniently: members of the wrong type are dropped, not reported. An
// absent or null filter list gives a request without filters.
SaveRequest save_request_from(const Json& args) {
  SaveRequest r;
  if (args.contains("defaultPath") && args["defaultPath"].is_string()) {
    std::string path = args["defaultPath"];
    // Keeps what follows the last slash or backslash, so "docs/plan.md" becomes "plan.md". Without
    // a separator find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole text. A
    // path ending in a separator gives an empty name.
    r.proposed_name = path.substr(path.find_last_of("/\\") + 1);
  }
  if (!args.contains("filters") || !args["filters"].is_array()) return r;
  for (const auto& f : args["filters"]) {
    if (!f.is_object()) continue;
    FileFilter filter;
    if (f.contains("name") && f["name"].is_string()) filter.name = f["name"];
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const auto& ext : f["extensions"])
        if (ext.is_string()) filter.extensions.push_back(ext);
    r.filters.push_back(std::move(filter));
  }
  return r;
}

// Filter names and patterns reach C interfaces, which would cut them at a NUL.
Result<> check_save_request(const Json& args) {
  if (!args.contains("filters") || !args["filters"].is_array()) return Done{};
  // Holds pointers into `args`, which stays unchanged during the check, so names and extensions
  // can be tested in one loop without copying them.
  std::vector<const Json*> texts;
  for (const auto& f : args["filters"]) {
    if (!f.is_object()) continue;
    if (f.contains("name")) texts.push_back(&f["name"]);
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const auto& ext : f["extensions"]) texts.push_back(&ext);
  }
  // Values that are not strings pass, because save_request_from leaves them out of the request
  // anyway.
  for (const Json* t : texts)
    if (t->is_string() && t->get_ref<const std::string&>().find('\0') != std::string::npos)
      return fail("参数错误：参数 filters 含有空字符");
  return Done{};
}

// Turns a shell result into the page's answer: success becomes null, and a failure passes on its
// own text.
void answer_with(Call& c, Result<> done) {
  if (done) c.done();
  else c.answer(fail(done.error()));
}

constexpr ArgSpec kLabel[] = {{"label", ArgType::Text}};
constexpr ArgSpec kEmit[] = {{"event", ArgType::Text}, {"payload", ArgType::Any, true}};
constexpr ArgSpec kCreate[] = {{"label", ArgType::Text}, {"options", ArgType::Object}};
constexpr ArgSpec kOnTop[] = {{"label", ArgType::Text}, {"value", ArgType::Boolean}};
constexpr ArgSpec kSize[] = {{"label", ArgType::Text}, {"width", ArgType::Number}, {"height", ArgType::Number}};
constexpr ArgSpec kPosition[] = {{"label", ArgType::Text}, {"x", ArgType::Number}, {"y", ArgType::Number}};
constexpr ArgSpec kSave[] = {{"defaultPath", ArgType::Text, true}, {"filters", ArgType::Array, true}};

// Gives the bare `true` in the rows below a readable name: the operation needs an existing window.
constexpr bool kWindow = true;

const ShellRow kOperations[] = {
    {"event.emit", kEmit, [](Call& c) {
       // A default-constructed Json is null, so an event sent without a payload is broadcast with
       // null.
       static const Json kNone;  // both branches lvalues: the payload is passed on, not copied
       c.shell.broadcast(c.args["event"], c.args.contains("payload") ? c.args["payload"] : kNone);
       c.done();
     }, false, check_event_name},
    {"window.exists", kLabel, [](Call& c) { c.answer(Json(c.shell.exists(c.label()))); }},
    {"window.create", kCreate, [](Call& c) {
       // The row leaves on_existing_window false because the label names a window still to be
       // made; create_window itself fails when the label is taken.
       answer_with(c, c.shell.create_window(c.label(), window_options_from(c.args["options"])));
     }, false, check_window_options},
    {"window.show", kLabel, [](Call& c) { c.shell.show(c.label()); c.done(); }, kWindow},
    {"window.hide", kLabel, [](Call& c) { c.shell.hide(c.label()); c.done(); }, kWindow},
    {"window.minimize", kLabel, [](Call& c) { c.shell.minimize(c.label()); c.done(); }, kWindow},
    {"window.unminimize", kLabel, [](Call& c) { c.shell.unminimize(c.label()); c.done(); }, kWindow},
    {"window.focus", kLabel, [](Call& c) { c.shell.focus(c.label()); c.done(); }, kWindow},
    {"window.close", kLabel, [](Call& c) { c.shell.close(c.label()); c.done(); }, kWindow},
    {"window.isMaximized", kLabel, [](Call& c) { c.answer(Json(c.shell.is_maximized(c.label()))); }, kWindow},
    {"window.toggleMaximize", kLabel, [](Call& c) { c.shell.toggle_maximize(c.label()); c.done(); }, kWindow},
    {"window.isVisible", kLabel, [](Call& c) { c.answer(Json(c.shell.visible(c.label()))); }, kWindow},
    {"window.isMinimized", kLabel, [](Call& c) { c.answer(Json(c.shell.is_minimized(c.label()))); }, kWindow},
    {"window.setAlwaysOnTop", kOnTop, [](Call& c) {
       c.shell.set_always_on_top(c.label(), c.args["value"].get<bool>());
       c.done();
     }, kWindow},
    {"window.setSize", kSize, [](Call& c) {
       // Both values have passed check_size, so each converts to at least 1.
       c.shell.set_size(c.label(), rounded(c.args["width"]), rounded(c.args["height"]));
       c.done();
     }, kWindow, check_size},
    {"window.outerPosition", kLabel, [](Call& c) { c.answer(to_json(c.shell.outer_position(c.label()))); }, kWindow},
    {"window.setPosition", kPosition, [](Call& c) {
       c.shell.set_position(c.label(), {rounded(c.args["x"]), rounded(c.args["y"])});
       c.done();
     }, kWindow, check_position},
    {"window.scaleFactor", kLabel, [](Call& c) { c.answer(Json(c.shell.scale_factor(c.label()))); }, kWindow},
    {"window.currentMonitor", kLabel, [](Call& c) {
       // The window may have no current monitor, which the page receives as null and not as an
       // error.
       auto m = c.shell.current_monitor(c.label());
       c.answer(m ? to_json(*m) : Json(nullptr));
     }, kWindow},
    {"window.startDragging", kLabel, [](Call& c) { c.shell.start_dragging(c.label()); c.done(); }, kWindow},
    {"monitors.all", {}, [](Call& c) {
       Json list = Json::array();
       for (const auto& m : c.shell.all_monitors()) list.push_back(to_json(m));
       c.answer(std::move(list));
     }},
    // The chosen path is the one file the export commands may then write.
    {"dialog.save", kSave, [](Call& c) {
       // The dialog answers after this function has returned and the Call is gone. The callback
       // therefore copies the answer, but it refers to the grants directly, so they must outlive
       // any open dialog.
       c.shell.save_dialog(c.caller, save_request_from(c.args),
                           [answer = c.answer, &grants = c.grants](std::optional<std::string> path) {
                             // The grant is made before the page learns the path, so an export
                             // command sent straight after the answer finds it. Cancelling grants
                             // nothing and answers null.
                             if (path) grants.grant(*path);
                             answer(path ? Json(*path) : Json(nullptr));
                           });
     }, false, check_save_request},
    {"autostart.enable", {}, [](Call& c) { answer_with(c, c.shell.enable_autostart()); }},
    {"autostart.disable", {}, [](Call& c) { answer_with(c, c.shell.disable_autostart()); }},
    {"autostart.isEnabled", {}, [](Call& c) { c.answer(Json(c.shell.autostart_enabled())); }},
    {"app.version", {}, [](Call& c) { c.answer(Json(kVersion)); }},
};

// Runs the checks from cheap to dependent: name and argument types, known label, the row's own
// check, and last whether the window exists. Each step relies on the earlier ones, and the first
// failure ends the call before the row's function has any effect.
Result<const ShellRow*> checked_row(Shell& shell, std::string_view name, const Json& args) {
  auto row = find_checked<ShellRow>(kOperations, name, args, "未知操作：");
  if (!row) return row;
  bool names_window = args.is_object() && args.contains("label");
  if (names_window && !is_known_window_label(args["label"].get<std::string>()))
    return fail("参数错误：未知的窗口标签 " + args["label"].get<std::string>());
  if (const auto check = (*row)->check) {
    if (auto checked = check(args); !checked) return fail(checked.error());
  }
  // Asked last, so a misspelt label is reported as unknown and only a valid label without a window
  // as missing.
  if ((*row)->on_existing_window && !shell.exists(args["label"]))
    return fail("窗口不存在：" + args["label"].get<std::string>());
  return row;
}

}  // namespace

Json to_json(const Point& p) { return Json{{"x", p.x}, {"y", p.y}}; }

Json to_json(const Monitor& m) {
  // Nests the measures as position {x, y} and size {width, height}, with scaleFactor beside them,
  // so pages read size.width and not width.
  return Json{{"position", to_json(m.position)}, {"size", {{"width", m.width}, {"height", m.height}}},
              {"scaleFactor", m.scale}};
}

void run_shell_call(Shell& shell, ExportGrants& grants, const std::string& caller, std::string_view name,
                    const Json& args, ShellAnswer answer) {
  auto row = checked_row(shell, name, args);
  if (!row) return answer(fail(row.error()));
  // The Call refers to the local `answer` parameter, which ends with this function; that is why
  // the save dialog keeps its own copy.
  Call call{shell, grants, caller, args, answer};
  (*row)->run(call);
}

std::vector<std::string_view> shell_operation_names() {
  std::vector<std::string_view> out;
  // Names come out in table order, and the views point at literals that outlive the returned
  // vector.
  for (const auto& row : kOperations) out.emplace_back(row.name);
  return out;
}

bool is_known_window_label(std::string_view label) {
  // The comparison is exact, so "Main" and an empty label are unknown.
  return label == "main" || label == "ball" || label == "panel";
}

std::optional<std::string> page_url_for(std::string_view page) {
  while (page.starts_with("/") && !page.starts_with("//")) page.remove_prefix(1);
  // Strips nothing from "//host", which the loop above leaves whole, and refuses it here together
  // with backslashes, colons and "..". An input made of a single slash is empty by now and gives
  // nothing as well.
  if (page.empty() || page.starts_with("/") || page.find(':') != page.npos || page.find('\\') != page.npos ||
      page.find("..") != page.npos)
    return std::nullopt;
  return std::string(kOrigin) + "/" + std::string(page);
}

}  // namespace kestrin
