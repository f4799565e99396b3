#include "desktop_app.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "bridge_channel.h"
#include "identity.h"
#include "page_scheme.h"
#include "shell_ops.h"

namespace kestrin {
namespace embedded {
extern const unsigned char kBridgeScript[];
extern const unsigned char kDragRegionScript[];
}  // namespace embedded

namespace {

// The window's own label, defined before the bridge script runs. Only these three labels exist.
const char* label_script(const std::string& label) {
  if (label == "ball") return "Object.defineProperty(window,'__ksWindowLabel',{value:'ball'});";
  if (label == "panel") return "Object.defineProperty(window,'__ksWindowLabel',{value:'panel'});";
  return "Object.defineProperty(window,'__ksWindowLabel',{value:'main'});";
}

void add_script(WebKitUserContentManager* manager, const char* source) {
  static const char* const allow[] = {"kestrin://app/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Reminders and sync run on page timers, which must keep their pace while the window is hidden.
void keep_timers_running_when_hidden(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(f), "HiddenPageDOMTimerThrottling") == 0)
      webkit_settings_set_feature_enabled(settings, f, FALSE);
  }
  webkit_feature_list_unref(features);
}

std::string path_in(const std::string& dir, const char* name) {
  gchar* p = g_build_filename(dir.c_str(), name, nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

}  // namespace

bool is_own_origin(const char* uri) {
  std::string prefix = std::string(kOrigin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

DesktopApp::DesktopApp(Options options)
    : options_(std::move(options)),
      platform_(*this,
                [this](const KeyChord& chord) {
                  if (const char* action = hotkeys_.action_for(chord)) controller_.on_hotkey(action);
                }),
      hotkeys_(platform_),
      controller_(platform_),
      commands_(platform_, hotkeys_),
      tray_([this] { controller_.toggle_main_window(); }, [this](std::string_view e) { controller_.on_tray_menu(e); }) {}

DesktopApp::~DesktopApp() {
  for (auto& [label, w] : windows_) g_signal_handlers_disconnect_by_data(w->window, this);
  if (context_) g_object_unref(context_);
}

std::optional<std::string> DesktopApp::start() {
  load_automation_script();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", path_in(options_.data_dir, "webdata").c_str(),
      "base-cache-directory", path_in(options_.data_dir, "cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context_) return std::string("无法创建网页环境");
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context_);

  WindowOptions main;
  main.url = kMainWindow.page;
  main.title = kMainWindow.title;
  main.width = kMainWindow.width;
  main.height = kMainWindow.height;
  main.min_width = kMainWindow.min_width;
  main.min_height = kMainWindow.min_height;
  main.decorations = false;
  if (auto err = create_window(kMainWindow.label, main)) return err;

  hotkeys_.register_all();  // individual failures only show up as status
  if (auto err = tray_.build()) return err;
  return std::nullopt;
}

int DesktopApp::run() {
  gtk_main();
  return exit_code_;
}

void DesktopApp::quit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

AppWindow* DesktopApp::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

AppWindow* DesktopApp::window_of(GtkWidget* widget) {
  for (auto& [label, w] : windows_)
    if (GTK_WIDGET(w->window) == widget) return w.get();
  return nullptr;
}

WebKitWebView* DesktopApp::make_view(const std::string& label, bool transparent) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager, label_script(label));
  add_script(manager, reinterpret_cast<const char*>(embedded::kBridgeScript));
  add_script(manager, reinterpret_cast<const char*>(embedded::kDragRegionScript));
  attach_bridge(manager, *this, label);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.debug);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  keep_timers_running_when_hidden(settings);
  // The pages are flat documents without heavy animation: software rendering draws them just as
  // well and saves a GL context per window (tens of MB) and its start-up time.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // Views after the first are related to the main view: they share its web process,
  // which shares Web Storage live and costs less memory than a process per window.
  AppWindow* main = window(kMainWindow.label);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", manager, "settings", settings,
      main ? "related-view" : nullptr, main ? main->view : nullptr, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);

  if (transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_web_notification), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  return view;
}

std::optional<std::string> DesktopApp::create_window(const std::string& label, const WindowOptions& opts) {
  if (!is_known_window_label(label)) return "未知的窗口标签：" + label;
  if (window(label)) return "窗口已存在：" + label;
  auto url = page_url_for(opts.url.empty() ? "index.html" : opts.url);
  if (!url) return std::string("页面地址必须是应用内的页面");

  auto w = std::make_unique<AppWindow>();
  w->label = label;
  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* win = w->window;
  gtk_window_set_title(win, opts.title.empty() ? kProductName : opts.title.c_str());
  gtk_window_set_default_size(win, opts.width, opts.height);
  gtk_window_set_decorated(win, opts.decorations);
  gtk_window_set_resizable(win, opts.resizable);
  gtk_window_set_keep_above(win, opts.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, opts.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, opts.skip_taskbar);
  gtk_window_set_accept_focus(win, opts.focus || label == kMainWindow.label);
  gtk_window_set_focus_on_map(win, opts.focus);
  if (!opts.minimizable || !opts.maximizable) gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (opts.min_width && opts.min_height) {
    GdkGeometry hints{};
    hints.min_width = *opts.min_width;
    hints.min_height = *opts.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (opts.x && opts.y) gtk_window_move(win, *opts.x, *opts.y);
  if (opts.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(win), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
  }

  // The view must be made before the window enters the map: related views look up "main".
  w->view = make_view(label, opts.transparent);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));
  AppWindow& ref = *w;
  windows_[label] = std::move(w);
  watch_window(ref);
  webkit_web_view_load_uri(ref.view, url->c_str());
  gtk_widget_show_all(GTK_WIDGET(win));
  if (opts.focus) gtk_widget_grab_focus(GTK_WIDGET(ref.view));
  return std::nullopt;
}

void DesktopApp::watch_window(AppWindow& w) {
  GtkWidget* widget = GTK_WIDGET(w.window);
  gtk_widget_add_events(widget, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus), this);
}

void DesktopApp::close_window(const std::string& label) {
  AppWindow* w = window(label);
  if (!w) return;
  if (label == kMainWindow.label) {
    gtk_widget_hide(GTK_WIDGET(w->window));
    return;
  }
  // A page may close its own window; the view must outlive the call that asked for it, so the
  // window is destroyed once control is back in the event loop. Its label is free at once.
  GtkWindow* win = w->window;
  gtk_widget_hide(GTK_WIDGET(win));
  g_object_ref(win);
  windows_.erase(std::string(label));  // `label` may live in the erased record
  g_idle_add(+[](gpointer widget) {
    gtk_widget_destroy(GTK_WIDGET(widget));
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
  }, win);
}

void DesktopApp::broadcast(const std::string& name, const Json& payload) {
  std::string json = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (auto& [label, w] : windows_) {
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!is_own_origin(uri)) continue;
    // Name and payload travel as arguments, never spliced into the code.
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", name.c_str());
    g_variant_dict_insert(&args, "payload", "s", json.c_str());
    webkit_web_view_call_async_javascript_function(
        w->view, "if (window.__ksHostEvent) window.__ksHostEvent(name, payload);", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void DesktopApp::load_automation_script() {
  if (options_.automation_script.empty()) return;
  std::ifstream in(options_.automation_script);
  std::stringstream ss;
  ss << in.rdbuf();
  automation_script_ = ss.str();
}

gboolean DesktopApp::on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  AppWindow* w = self->window_of(widget);
  if (w && w->label == kMainWindow.label) {
    gtk_widget_hide(widget);
    return TRUE;
  }
  return FALSE;
}

void DesktopApp::on_destroy(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  if (AppWindow* w = self->window_of(widget)) self->windows_.erase(std::string(w->label));
}

gboolean DesktopApp::on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  if (AppWindow* w = static_cast<DesktopApp*>(data)->window_of(widget))
    w->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  return FALSE;
}

gboolean DesktopApp::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  AppWindow* w = self->window_of(widget);
  if (!w) return FALSE;
  int x = 0, y = 0;
  gtk_window_get_position(w->window, &x, &y);
  if (x == w->last_x && y == w->last_y) return FALSE;
  w->last_x = x;
  w->last_y = y;
  int scale = gtk_widget_get_scale_factor(widget);
  self->broadcast("kestrin:window-moved", Json{{"label", w->label}, {"x", x * scale}, {"y", y * scale}});
  return FALSE;
}

gboolean DesktopApp::on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  if (AppWindow* w = self->window_of(widget))
    self->broadcast("kestrin:window-focus", Json{{"label", w->label}, {"focused", bool(event->in)}});
  return FALSE;
}

void DesktopApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  if (event != WEBKIT_LOAD_FINISHED || self->automation_script_.empty()) return;
  if (!is_own_origin(webkit_web_view_get_uri(view))) return;
  webkit_web_view_evaluate_javascript(view, self->automation_script_.c_str(), -1, nullptr, "kestrin-automation.js",
                                      nullptr, nullptr, nullptr);
}

gboolean DesktopApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_own_origin(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* DesktopApp::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean DesktopApp::on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Web notifications become desktop notifications; every other permission is refused.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && is_own_origin(webkit_web_view_get_uri(view)))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

gboolean DesktopApp::on_web_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  self->platform_.notify(title ? title : "", body ? body : "");
  return TRUE;
}

void DesktopApp::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  // A crashed page comes back from its stored state rather than leaving a blank window.
  webkit_web_view_reload(view);
}

}  // namespace kestrin
