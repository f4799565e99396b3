/*
 * Carries out the requests a page sends to its host by mapping operation names to GTK calls and to
 * DesktopApp. run_shell_operation checks the arguments, handles what needs no existing window, and
 * passes other window operations to window_operation with the window named in the arguments. Most
 * answers are given before it returns; the save dialog keeps the reply until the user has chosen.
 * Positions cross this boundary in device pixels, while GTK works in scaled units, so the code
 * converts them with the scale factor.
 */
#include "shell_operations.h"

#include <cmath>

#include "autostart.h"
#include "desktop_app.h"
#include "identity.h"
#include "shell_ops.h"

namespace kestrin {
namespace {

// GDK reports geometry in scaled units; multiplying gives device pixels. A monitor of 1920 x 1080
// units at scale 2 is reported as 3840 x 2160.
Json monitor_record(GdkMonitor* monitor) {
  GdkRectangle geo;
  gdk_monitor_get_geometry(monitor, &geo);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return Json{{"position", {{"x", geo.x * scale}, {"y", geo.y * scale}}},
              {"size", {{"width", geo.width * scale}, {"height", geo.height * scale}}},
              {"scaleFactor", scale}};
}

// Starts from the defaults of WindowOptions. A key that is missing or has the wrong type leaves
// its default in place and raises no error.
WindowOptions window_options(const Json& o) {
  WindowOptions w;
  auto text = [&](const char* k, std::string& dest) { if (o.contains(k) && o[k].is_string()) dest = o[k]; };
  auto flag = [&](const char* k, bool& dest) { if (o.contains(k) && o[k].is_boolean()) dest = o[k]; };
  auto number = [&](const char* k) -> std::optional<int> {
    if (!o.contains(k) || !o[k].is_number()) return std::nullopt;
    // Rounds to the nearest whole number, halves away from zero: 800.5 becomes 801.
    return static_cast<int>(std::lround(o[k].get<double>()));
  };
  text("url", w.url);
  text("title", w.title);
  if (auto v = number("width")) w.width = *v;
  if (auto v = number("height")) w.height = *v;
  // Assigned even when absent, unlike the size: an empty optional records that the page asked for
  // no position.
  w.x = number("x");
  w.y = number("y");
  flag("decorations", w.decorations);
  flag("transparent", w.transparent);
  flag("alwaysOnTop", w.always_on_top);
  flag("skipTaskbar", w.skip_taskbar);
  flag("resizable", w.resizable);
  flag("maximizable", w.maximizable);
  flag("minimizable", w.minimizable);
  flag("shadow", w.shadow);
  flag("focus", w.focus);
  return w;
}

// Returns while the dialog is still open; the response handler answers later.
void save_dialog(GtkWindow* parent, const Json& args, Reply reply) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("保存", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (args.contains("defaultPath") && args["defaultPath"].is_string()) {
    // Only the file name is proposed, the folder part is dropped: /tmp/list.json gives list.json.
    gchar* base = g_path_get_basename(args["defaultPath"].get<std::string>().c_str());
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(base);
  }
  if (args.contains("filters") && args["filters"].is_array()) {
    for (const auto& f : args["filters"]) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      if (f.contains("name") && f["name"].is_string()) gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
      if (f.contains("extensions") && f["extensions"].is_array())
        for (const auto& ext : f["extensions"])
          if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
      // The chooser takes over the filter's floating reference, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  // The reply must outlive this function, and the signal carries only a plain pointer. The handler
  // deletes it after answering.
  auto* held = new Reply(std::move(reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
    auto* r = static_cast<Reply*>(data);
    // Cancelling or closing the dialog answers null as well; it is not a rejection.
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
      (*r)->answer(path ? Json(path) : Json(nullptr));
      g_free(path);
    } else {
      (*r)->answer(nullptr);
    }
    delete r;
    // Releases the reference from gtk_file_chooser_native_new, which alone kept the dialog alive
    // while it was shown.
    g_object_unref(d);
  }), held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
  int x = 0, y = 0;
  GdkModifierType buttons{};
  // Asked of the root window because begin_move_drag expects root coordinates; the same call
  // reports which buttons are down right now.
  gdk_window_get_device_position(root, pointer, &x, &y, &buttons);
  // A short click can be over before the page's request arrives; a move started then would
  // hold the pointer until the next click, which the window manager would swallow.
  if (!(buttons & GDK_BUTTON1_MASK)) return;
  gtk_window_begin_move_drag(window, 1, x, y, gtk_get_current_event_time());
}

// Operations on one existing window. Answers true when the operation was one of these.
bool window_operation(DesktopApp& app, AppWindow& w, const std::string& op, const Json& args, const Reply& reply) {
  // Branches that only act fall through to the null answer at the end. Those with a result or a
  // rejection return at once, so that the reply is not used twice.
  GtkWindow* win = w.window;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(win));
  if (op == "window.show") gtk_widget_show(GTK_WIDGET(win));
  else if (op == "window.hide") gtk_widget_hide(GTK_WIDGET(win));
  else if (op == "window.minimize") gtk_window_iconify(win);
  else if (op == "window.unminimize") gtk_window_deiconify(win);
  else if (op == "window.focus") gtk_window_present_with_time(win, gtk_get_current_event_time());
  else if (op == "window.close") app.close_window(w.label);
  else if (op == "window.isMaximized") return reply->answer(bool(gtk_window_is_maximized(win))), true;
  else if (op == "window.toggleMaximize") gtk_window_is_maximized(win) ? gtk_window_unmaximize(win) : gtk_window_maximize(win);
  else if (op == "window.isVisible") return reply->answer(bool(gtk_widget_get_visible(GTK_WIDGET(win)))), true;
  else if (op == "window.isMinimized") return reply->answer(w.minimized), true;
  else if (op == "window.setAlwaysOnTop") gtk_window_set_keep_above(win, args["value"].get<bool>());
  else if (op == "window.setSize") {
    double width = args["width"], height = args["height"];
    // Written as a negated range so that NaN, which fails every comparison, is rejected too. 1 and
    // 16384 pass, 0.5 does not. Unlike positions, sizes are not divided by the scale.
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
      return reply->reject("参数错误：窗口尺寸超出范围"), true;
    gtk_window_resize(win, int(std::lround(width)), int(std::lround(height)));
  } else if (op == "window.outerPosition") {
    int x = 0, y = 0;
    gtk_window_get_position(win, &x, &y);
    // At scale 2 a window at (100, 50) is reported as (200, 100); setPosition divides again, so
    // passing the reported values back leads to the same place.
    return reply->answer(Json{{"x", x * scale}, {"y", y * scale}}), true;
  } else if (op == "window.setPosition") {
    double x = args["x"], y = args["y"];
    // Rejects NaN and infinity, which lround cannot turn into a meaningful integer.
    if (!std::isfinite(x) || !std::isfinite(y)) return reply->reject("参数错误：位置无效"), true;
    gtk_window_move(win, int(std::lround(x / scale)), int(std::lround(y / scale)));
  } else if (op == "window.scaleFactor") return reply->answer(scale), true;
  else if (op == "window.currentMonitor") {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
    // A window that is not realized has no GdkWindow yet, and so no monitor; the answer is then
    // null.
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
    return reply->answer(m ? monitor_record(m) : Json(nullptr)), true;
  } else if (op == "window.startDragging") start_dragging(win);
  else return false;
  // Also reached after window.close, so nothing from here on may use `w` or `win`.
  reply->answer(nullptr);
  return true;
}

}  // namespace

// `caller` matters only as the parent of the save dialog; window operations act on the window
// named by `label`, which may be a different one.
void run_shell_operation(DesktopApp& app, const std::string& caller, const std::string& op, const Json& args,
                         Reply reply) {
  // Has to stay first: the branches below read their arguments without testing that they are there
  // or of the right type.
  if (auto bad = check_shell_call(op, args)) return reply->reject(*bad);

  if (op == "event.emit") {
    // An event without a payload is broadcast with null.
    app.broadcast(args["event"], args.contains("payload") ? args["payload"] : Json(nullptr));
    return reply->answer(nullptr);
  }
  // This and window.create must come before the general window branch, which rejects a label that
  // has no window.
  if (op == "window.exists") return reply->answer(app.window(args["label"]) != nullptr);
  if (op == "window.create") {
    if (auto err = app.create_window(args["label"], window_options(args["options"]))) return reply->reject(*err);
    return reply->answer(nullptr);
  }
  if (op.starts_with("window.")) {
    AppWindow* w = app.window(args["label"]);
    if (!w) return reply->reject("窗口不存在：" + args["label"].get<std::string>());
    window_operation(app, *w, op, args, reply);
    return;
  }
  if (op == "monitors.all") {
    Json list = Json::array();
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      list.push_back(monitor_record(gdk_display_get_monitor(display, i)));
    return reply->answer(list);
  }
  if (op == "dialog.save") {
    // When the caller's window is already gone, the dialog opens without a parent.
    AppWindow* parent = app.window(caller);
    return save_dialog(parent ? parent->window : nullptr, args, std::move(reply));
  }
  if (op == "autostart.enable" || op == "autostart.disable") {
    // Both functions return an error text on failure and nothing on success.
    auto err = op == "autostart.enable" ? autostart::enable() : autostart::disable();
    return err ? reply->reject(*err) : reply->answer(nullptr);
  }
  if (op == "autostart.isEnabled") return reply->answer(autostart::is_enabled());
  if (op == "app.version") return reply->answer(kVersion);
  reply->reject("未知操作：" + op);
}

}  // namespace kestrin
