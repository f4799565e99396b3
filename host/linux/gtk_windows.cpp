/*
 * Keeps the application's GTK windows, with one web view in each, in a map from label to record.
 * Callers name a window by its label; find turns that into a record, and a missing one usually
 * makes the call do nothing or give a default answer. create_window builds the window, enters it
 * in the map and connects the signals, whose handlers then keep the record current and broadcast
 * moves and focus changes to the pages. Sizes and work areas are in logical pixels, while
 * positions and monitors exchanged with callers are in physical ones.
 */
#include "gtk_windows.h"

#include <cmath>
#include <cstring>

#include "autostart.h"
#include "display_kind.h"
#include "identity.h"
#include "shell_table.h"
#include "window_bounds.h"

namespace kestrin {
namespace {

// GDK reports logical pixels, and multiplying by the scale gives physical ones: a 1920 x 1080
// monitor at x = 1920 with scale 2 becomes 3840 x 2160 at x = 3840.
Monitor monitor_record(GdkMonitor* monitor) {
  GdkRectangle geo;
  gdk_monitor_get_geometry(monitor, &geo);
  int scale = gdk_monitor_get_scale_factor(monitor);
  return Monitor{{geo.x * scale, geo.y * scale}, geo.width * scale, geo.height * scale, scale};
}

// Work areas (monitors less panels and docks) in logical pixels.
Rect work_area(GdkMonitor* monitor) {
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}

// Without a display the loop does not run and the list is empty, which callers take as "do not
// fit".
std::vector<Rect> work_areas() {
  std::vector<Rect> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(work_area(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<Rect> primary_work_area() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display need not name a primary monitor, as is common under Wayland; the first one then
  // stands in.
  if (!m && display && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  return m ? std::optional<Rect>(work_area(m)) : std::nullopt;
}

// A new window's size (and position, when given) fitted to the work area it would open on.
WindowOptions fitted_to_screen(WindowOptions opts) {
  std::vector<Rect> areas = work_areas();
  std::optional<Rect> area = opts.x && opts.y ? std::optional<Rect>(area_for_point(areas, *opts.x, *opts.y))
                                              : primary_work_area();
  if (areas.empty() || !area) return opts;
  // A missing coordinate is replaced by the work area's corner, so that the fitting has a full
  // rectangle to work on.
  Rect fitted = fit_into({opts.x.value_or(area->x), opts.y.value_or(area->y), opts.width, opts.height}, *area);
  opts.width = fitted.width;
  opts.height = fitted.height;
  // The position is written back only when both coordinates were given; otherwise the corner used
  // above would turn into a request to place the window there.
  if (opts.x && opts.y) opts.x = fitted.x, opts.y = fitted.y;
  return opts;
}

void set_min_size(GtkWindow* win, const WindowOptions& opts) {
  // The minimum applies only as a pair; a width or a height alone is ignored.
  if (!opts.min_width || !opts.min_height) return;
  GdkGeometry hints{};
  hints.min_width = *opts.min_width;
  hints.min_height = *opts.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void make_transparent(GtkWindow* win) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
  // The visual has to be chosen before the window is realized. Where the screen offers no visual
  // with alpha, the window keeps its default one.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win), rgba);
  // Keeps GTK from painting the theme's background behind the page.
  gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
}

GtkWindow* new_window(const std::string& label, const WindowOptions& opts) {
  GtkWindow* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(win, opts.title.empty() ? kProductName : opts.title.c_str());
  gtk_window_set_default_size(win, opts.width, opts.height);
  gtk_window_set_decorated(win, opts.decorations);
  gtk_window_set_resizable(win, opts.resizable);
  gtk_window_set_keep_above(win, opts.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, opts.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, opts.skip_taskbar);
  // A window opened without focus refuses it for good, so clicking it does not take the keyboard
  // from another program. The main window is the exception, since it may start unfocused and be
  // focused later.
  gtk_window_set_accept_focus(win, opts.focus || label == kMainWindow.label);
  gtk_window_set_focus_on_map(win, opts.focus);
  // GtkWindow has no separate switches for minimizing and maximizing, so refusing either one turns
  // the window into a utility window, a hint that the window manager interprets.
  if (!opts.minimizable || !opts.maximizable) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
  set_min_size(win, opts);
  if (opts.x && opts.y && on_x11()) gtk_window_move(win, *opts.x, *opts.y);  // Wayland places windows itself
  if (opts.transparent) make_transparent(win);
  return win;
}

std::string download_folder() {
  // GLib returns null when no download folder is configured; the home directory is used then.
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return dir ? dir : g_get_home_dir();
}

void add_filter(GtkFileChooser* chooser, const FileFilter& f) {
  GtkFileFilter* filter = gtk_file_filter_new();  // the chooser takes the floating reference
  if (!f.name.empty()) gtk_file_filter_set_name(filter, f.name.c_str());
  // Extensions come without the dot: "pdf" becomes the pattern "*.pdf".
  for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
  gtk_file_chooser_add_filter(chooser, filter);
}

}  // namespace

bool is_own_origin(const char* uri) {
  // The closing slash ends the host and port, so an address whose host merely begins with the same
  // text does not match.
  std::string prefix = std::string(kOrigin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

// The GTK objects are not destroyed here and may outlive this one. Handlers that carry `this` are
// disconnected, or a later signal would reach a freed object.
GtkWindows::~GtkWindows() {
  for (auto& [label, w] : windows_) {
    g_signal_handlers_disconnect_by_data(w->window, this);
    g_signal_handlers_disconnect_by_data(w->view, this);
  }
}

AppWindow* GtkWindows::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Gives the view only while it shows a page of the private origin. send relies on this, so a view
// that has navigated elsewhere receives no host events.
WebKitWebView* GtkWindows::own_page_view(const std::string& label) {
  AppWindow* w = find(label);
  return w && is_own_origin(webkit_web_view_get_uri(w->view)) ? w->view : nullptr;
}

// Returns null once a record has left the map, which on_destroy counts on for windows removed by
// close.
AppWindow* GtkWindows::window_of(GtkWidget* widget) {
  for (auto& [label, w] : windows_)
    if (GTK_WIDGET(w->window) == widget) return w.get();
  return nullptr;
}

bool GtkWindows::visible(const std::string& label) {
  AppWindow* w = find(label);
  // A window still waiting for its page counts as visible, because it will appear without a
  // further request.
  return w && (w->show_when_loaded || gtk_widget_get_visible(GTK_WIDGET(w->window)));
}

// An explicit show or hide settles a window still waiting for its page.
void GtkWindows::show(const std::string& label) {
  if (AppWindow* w = find(label)) {
    w->show_when_loaded = false;
    gtk_widget_show(GTK_WIDGET(w->window));
  }
}

void GtkWindows::hide(const std::string& label) {
  if (AppWindow* w = find(label)) {
    // If the flag stayed set, the end of the page load would bring back a window that was just
    // hidden.
    w->show_when_loaded = false;
    gtk_widget_hide(GTK_WIDGET(w->window));
  }
}

void GtkWindows::unminimize(const std::string& label) {
  if (AppWindow* w = find(label)) gtk_window_deiconify(w->window);
}

void GtkWindows::focus(const std::string& label) {
  // The time of the event being handled lets the window manager judge whether the request follows
  // from a user's action; outside an event it is GDK_CURRENT_TIME.
  if (AppWindow* w = find(label)) gtk_window_present_with_time(w->window, gtk_get_current_event_time());
}

// An empty string means that the view belongs to no window in the map; downloads from such a view
// are refused.
std::string GtkWindows::label_of(WebKitWebView* view) {
  for (auto& [label, w] : windows_)
    if (w->view == view) return label;
  return "";
}

void GtkWindows::send(const std::string& label, const std::string& event, const Json& payload) {
  WebKitWebView* view = own_page_view(label);
  if (!view) return;
  // Invalid UTF-8, for instance from a file name or a system message, is replaced; the default
  // handling would throw.
  std::string json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Name and payload travel as arguments, never spliced into the code.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", event.c_str());
  g_variant_dict_insert(&args, "payload", "s", json.c_str());
  // A page that has not installed the hook yet misses the event: nothing is queued, and no
  // callback looks at the result.
  webkit_web_view_call_async_javascript_function(view, "if (window.__ksHostEvent) window.__ksHostEvent(name, payload);",
                                                 -1, g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

void GtkWindows::broadcast(const std::string& event, const Json& payload) {
  // The labels are copied first, so a window added or removed during a send cannot invalidate the
  // loop.
  std::vector<std::string> labels;
  for (auto& [label, w] : windows_) labels.push_back(label);
  for (const auto& label : labels) send(label, event, payload);
}

// All checks come before the first GTK object is made, so a refusal leaves nothing to clean up. A
// label must be known, must not be in use, and the address must resolve to a page of the
// application; an empty address means index.html.
Result<> GtkWindows::create_window(const std::string& label, const WindowOptions& opts) {
  if (!is_known_window_label(label)) return fail("未知的窗口标签：" + label);
  if (find(label)) return fail("窗口已存在：" + label);
  auto url = page_url_for(opts.url.empty() ? "index.html" : opts.url);
  if (!url) return fail("页面地址必须是应用内的页面");

  auto w = std::make_unique<AppWindow>();
  w->label = label;
  const WindowOptions fitted = fitted_to_screen(opts);
  w->window = new_window(label, fitted);
  // The view must be made before the window enters the map: related views look up "main".
  AppWindow* main = find(kMainWindow.label);
  // While the main window itself is being created the lookup finds nothing, so its view is made
  // without a related one.
  w->view = make_view_(label, opts.transparent, main ? main->view : nullptr);
  // A window that cannot be resized takes its child's requested size, and an empty web view
  // asks for none, which GTK turns into 200 x 200: the view asks for the window's size.
  if (!fitted.resizable) gtk_widget_set_size_request(GTK_WIDGET(w->view), fitted.width, fitted.height);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  // Moving the unique_ptr into the map does not move the record, so this reference stays valid
  // afterwards.
  AppWindow& ref = *w;
  windows_[label] = std::move(w);
  // The handlers are connected before the load begins, so that on_load_changed sees it finish and
  // can show the window.
  watch(ref);
  webkit_web_view_load_uri(ref.view, url->c_str());
  // The main window appears at once (start-up and the command-line actions count on it); the
  // others once their page has loaded.
  if (label == kMainWindow.label) {
    gtk_widget_show_all(GTK_WIDGET(ref.window));
  } else {
    // Only the view is marked visible here; the window around it stays hidden until
    // on_load_changed or an explicit show.
    gtk_widget_show(GTK_WIDGET(ref.view));
    ref.show_when_loaded = true;
  }
  if (opts.focus) gtk_widget_grab_focus(GTK_WIDGET(ref.view));
  return Done{};
}

// Each handler gets `this` as its data, which is also the key the destructor uses to disconnect
// them. A handler connected with other data would escape that clean-up.
void GtkWindows::watch(AppWindow& w) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  gtk_widget_add_events(widget, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void GtkWindows::close(const std::string& label) {
  AppWindow* w = find(label);
  if (!w) return;
  // The main window is only hidden, so its page keeps running and show can bring it back.
  if (label == kMainWindow.label) {
    gtk_widget_hide(GTK_WIDGET(w->window));
    return;
  }
  // A page may close its own window; the view must outlive the call that asked for it, so the
  // window is destroyed once control is back in the event loop. Its label is free at once.
  GtkWindow* win = w->window;
  gtk_widget_hide(GTK_WIDGET(win));
  // This reference keeps the window object alive until the idle callback has run, whatever happens
  // to it in between.
  g_object_ref(win);
  // The record goes before the window is destroyed. on_destroy then finds nothing to erase, and a
  // new window that has taken the same label by then is left alone.
  windows_.erase(std::string(label));  // `label` may live in the erased record
  g_idle_add(+[](gpointer widget) {
    gtk_widget_destroy(GTK_WIDGET(widget));
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
  }, win);
}

void GtkWindows::minimize(const std::string& label) {
  if (AppWindow* w = find(label)) gtk_window_iconify(w->window);
}

bool GtkWindows::is_maximized(const std::string& label) {
  AppWindow* w = find(label);
  return w && gtk_window_is_maximized(w->window);
}

void GtkWindows::toggle_maximize(const std::string& label) {
  AppWindow* w = find(label);
  if (!w) return;
  if (gtk_window_is_maximized(w->window)) gtk_window_unmaximize(w->window);
  else gtk_window_maximize(w->window);
}

bool GtkWindows::is_minimized(const std::string& label) {
  AppWindow* w = find(label);
  // Reads the flag that on_state maintains from window-state events.
  return w && w->minimized;
}

void GtkWindows::set_always_on_top(const std::string& label, bool on) {
  if (AppWindow* w = find(label)) gtk_window_set_keep_above(w->window, on);
}

// A window that has not been realized has no GdkWindow and so no monitor of its own; the primary
// work area is used for it.
std::optional<Rect> GtkWindows::work_area_of(AppWindow& w) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
  return m ? std::optional<Rect>(work_area(m)) : primary_work_area();
}

void GtkWindows::set_size(const std::string& label, int width, int height) {
  AppWindow* w = find(label);
  if (!w) return;
  if (auto area = work_area_of(*w)) {
    // Only the size matters here, so the area's own corner serves as the position and the window
    // is not moved.
    Rect fitted = fit_into({area->x, area->y, width, height}, *area);
    width = fitted.width, height = fitted.height;
  }
  // A window that cannot be resized follows its child's size request, so the resize below would
  // have no effect on it by itself.
  if (!gtk_window_get_resizable(w->window)) gtk_widget_set_size_request(GTK_WIDGET(w->view), width, height);
  gtk_window_resize(w->window, width, height);
}

int GtkWindows::scale_factor(const std::string& label) {
  AppWindow* w = find(label);
  // An unknown label gives 1, which leaves coordinates unchanged when they are multiplied or
  // divided by it.
  return w ? gtk_widget_get_scale_factor(GTK_WIDGET(w->window)) : 1;
}

Point GtkWindows::outer_position(const std::string& label) {
  AppWindow* w = find(label);
  if (!w) return {};
  // Callers work in physical pixels: a window GTK places at (100, 50) with scale 2 is reported at
  // (200, 100).
  int x = 0, y = 0, scale = scale_factor(label);
  gtk_window_get_position(w->window, &x, &y);
  return {x * scale, y * scale};
}

void GtkWindows::set_position(const std::string& label, Point physical) {
  AppWindow* w = find(label);
  // Away from X11 an application cannot place its own windows, so the request is dropped.
  if (!w || !on_x11()) return;
  int scale = scale_factor(label);
  // Back to logical pixels, rounded to the nearest: physical x = 301 at scale 2 is 150.5 and
  // becomes 151. The 1 x 1 size is a placeholder that the next line overwrites.
  Rect wanted{int(std::lround(double(physical.x) / scale)), int(std::lround(double(physical.y) / scale)), 1, 1};
  gtk_window_get_size(w->window, &wanted.width, &wanted.height);
  std::vector<Rect> areas = work_areas();
  // The wanted corner decides which monitor's work area applies, and the whole window is then
  // fitted to it. This matters for a remembered position whose monitor is no longer connected.
  Rect placed = areas.empty() ? wanted : fit_into(wanted, area_for_point(areas, wanted.x, wanted.y));
  gtk_window_move(w->window, placed.x, placed.y);
}

std::optional<Monitor> GtkWindows::current_monitor(const std::string& label) {
  AppWindow* w = find(label);
  GdkWindow* gdk = w ? gtk_widget_get_window(GTK_WIDGET(w->window)) : nullptr;
  GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
  // Empty for an unknown label and also for a window that has not been realized yet.
  if (!m) return std::nullopt;
  return monitor_record(m);
}

std::vector<Monitor> GtkWindows::all_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(monitor_record(gdk_display_get_monitor(display, i)));
  return out;
}

void GtkWindows::start_dragging(const std::string& label) {
  AppWindow* w = find(label);
  if (!w) return;
  GtkWidget* widget = GTK_WIDGET(w->window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget));
  int x = 0, y = 0;
  GdkModifierType buttons{};
  // Asks for the live button state and the pointer's position relative to the root window, because
  // the page's request arrives without the GDK event that began the press.
  gdk_window_get_device_position(root, pointer, &x, &y, &buttons);
  // A short click can be over before the page's request arrives; a move started then would
  // hold the pointer until the next click, which the window manager would swallow.
  if (!(buttons & GDK_BUTTON1_MASK)) return;
  gtk_window_begin_move_drag(w->window, 1, x, y, gtk_get_current_event_time());
}

void GtkWindows::save_dialog(const std::string& caller, const SaveRequest& request, SaveAnswer answer) {
  // With this flag set no dialog appears: the proposed name in the download folder is the answer.
  // It is delivered from an idle callback, so the caller sees the same order as with a real
  // dialog, where the answer comes after this method has returned.
  if (accept_save_dialogs_) {
    g_autofree gchar* path = g_build_filename(download_folder().c_str(), request.proposed_name.c_str(), nullptr);
    auto* held = new std::pair<SaveAnswer, std::string>(std::move(answer), path);
    g_idle_add(+[](gpointer data) {
      // Takes ownership of the pair, which is freed after its single use.
      std::unique_ptr<std::pair<SaveAnswer, std::string>> pending(static_cast<std::pair<SaveAnswer, std::string>*>(data));
      pending->first(pending->second);
      return G_SOURCE_REMOVE;
    }, held);
    return;
  }
  AppWindow* parent = find(caller);
  // If the caller's window has been closed, the dialog opens without a parent.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("保存", parent ? parent->window : nullptr,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The user agrees to replace an existing file here, which is why the download code can later
  // rename over the target without asking.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, download_folder().c_str());
  if (!request.proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
  for (const auto& f : request.filters) add_filter(chooser, f);
  // The answer has to outlive this call, so it moves to the heap; the response handler takes it
  // over and frees it.
  auto* held = new SaveAnswer(std::move(answer));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
    std::unique_ptr<SaveAnswer> answer(static_cast<SaveAnswer*>(data));
    // Anything but acceptance, and an accepted choice without a local path, reaches the caller as
    // an empty optional.
    g_autofree gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)) : nullptr;
    (*answer)(path ? std::optional<std::string>(path) : std::nullopt);
    // Gives up the reference from gtk_file_chooser_native_new; until the response, that reference
    // is what keeps the dialog alive.
    g_object_unref(d);
  }), held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Result<> GtkWindows::enable_autostart() { return autostart::enable(); }
Result<> GtkWindows::disable_autostart() { return autostart::disable(); }
bool GtkWindows::autostart_enabled() { return autostart::is_enabled(); }

gboolean GtkWindows::on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  AppWindow* w = static_cast<GtkWindows*>(data)->window_of(widget);
  if (w && w->label == kMainWindow.label) {
    gtk_widget_hide(widget);
    // TRUE stops GTK's default handling, which would destroy the window. The other windows return
    // FALSE, are destroyed, and lose their record in on_destroy.
    return TRUE;
  }
  return FALSE;
}

void GtkWindows::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkWindows*>(data);
  // The label is copied because the original lives in the record being erased. A window taken down
  // by close has no record left by now.
  if (AppWindow* w = self->window_of(widget)) self->windows_.erase(std::string(w->label));
}

gboolean GtkWindows::on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  if (AppWindow* w = static_cast<GtkWindows*>(data)->window_of(widget))
    w->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  return FALSE;
}

gboolean GtkWindows::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkWindows*>(data);
  AppWindow* w = self->window_of(widget);
  // Wayland keeps window positions from applications: what GTK would report (0, 0) must not be
  // remembered as a place.
  if (!w || !on_x11()) return FALSE;
  int x = 0, y = 0;
  gtk_window_get_position(w->window, &x, &y);
  // Configure events also arrive when only the size changes; comparing with the last position
  // keeps those from being broadcast as moves.
  if (x == w->last_x && y == w->last_y) return FALSE;
  w->last_x = x;
  w->last_y = y;
  int scale = gtk_widget_get_scale_factor(widget);
  // The position is sent in physical pixels, the unit set_position takes, so a page can hand back
  // what it received.
  self->broadcast("kestrin:window-moved", Json{{"label", w->label}, {"x", x * scale}, {"y", y * scale}});
  return FALSE;
}

// Serves both focus signals; event->in tells gaining the focus from losing it.
gboolean GtkWindows::on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
  auto* self = static_cast<GtkWindows*>(data);
  if (AppWindow* w = self->window_of(widget))
    self->broadcast("kestrin:window-focus", Json{{"label", w->label}, {"focused", bool(event->in)}});
  return FALSE;
}

// A failed load finishes too, so a window never stays hidden for want of its page.
void GtkWindows::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Earlier stages such as started and committed are ignored, so the window does not appear before
  // its page is ready.
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<GtkWindows*>(data);
  AppWindow* w = self->find(self->label_of(view));
  if (!w || !w->show_when_loaded) return;
  // Cleared so that a later navigation in the same view does not show a window that has been
  // hidden since.
  w->show_when_loaded = false;
  gtk_widget_show(GTK_WIDGET(w->window));
}

}  // namespace kestrin
