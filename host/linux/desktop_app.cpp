#include "desktop_app.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include "app_icon.h"
#include "bridge_channel.h"
#include "bridge_message.h"
#include "cli_actions.h"
#include "display_kind.h"
#include "downloads.h"
#include "gl_renderer.h"
#include "identity.h"
#include "page_scheme.h"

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
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

// Reminders and sync run on page timers, which must keep their pace while the window is hidden.
void keep_timers_running_when_hidden(WebKitSettings* settings) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* f = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(f), "HiddenPageDOMTimerThrottling") == 0)
      webkit_settings_set_feature_enabled(settings, f, FALSE);
  }
}

std::string path_in(const std::string& dir, const char* name) {
  g_autofree gchar* p = g_build_filename(dir.c_str(), name, nullptr);
  return p;
}

// Web Storage and caches hold the user's data: only the user may enter their folders, also
// those an earlier version made with the default mode.
Result<std::string> private_folder(const std::string& data_dir, const char* name) {
  std::string path = path_in(data_dir, name);
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return fail(path + "：" + g_strerror(errno));
  if (g_chmod(path.c_str(), 0700) != 0) g_warning("%s: %s", path.c_str(), g_strerror(errno));
  return path;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_page_download(view, uri)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    if (!is_own_origin(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Web notifications become desktop notifications; every other permission is refused.
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && is_own_origin(webkit_web_view_get_uri(view)))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  // A crashed page comes back from its stored state rather than leaving a blank window.
  webkit_web_view_reload(view);
}

}  // namespace

DesktopApp::DesktopApp(Options options)
    : options_(std::move(options)),
      platform_(secret_store::folder_of(options_.data_dir, default_data_dir()), [this](const KeyChord& chord) {
        if (const char* action = hotkeys_.action_for(chord)) controller_.on_hotkey(action);
      }, [this] {
        // The desktop answered a registration: an open shortcuts page can show the new statuses.
        windows_.broadcast("ks:hotkey-status", to_json(hotkeys_.status()));
      }),
      windows_([this](const std::string& label, bool transparent, WebKitWebView* related) {
        return make_view(label, transparent, related);
      }, options_.accept_save_dialogs),
      hotkeys_(platform_),
      controller_(windows_, platform_),
      commands_(platform_, hotkeys_, export_grants_),
      tray_([this] { controller_.toggle_main_window(); }, [this](std::string_view e) { controller_.on_tray_menu(e); }),
      bridge_token_(new_bridge_token()) {}

DesktopApp::~DesktopApp() {
  if (context_) g_object_unref(context_);
}

Result<> DesktopApp::decide_rendering() {
  // Both must be settled before WebKit starts: the DMA-BUF choice is read once, from the environment.
  auto dmabuf = decide_dmabuf(dmabuf_facts());
  if (!dmabuf) return fail(dmabuf.error());
  apply_dmabuf(*dmabuf);
  g_debug("DMA-BUF renderer %s: %s",
          dmabuf->renderer == Dmabuf::On ? "on" : dmabuf->renderer == Dmabuf::Off ? "off" : "as set",
          dmabuf->reason.c_str());
  auto rendering = decide_compositing(render_facts(options_.gl_compositing));
  if (!rendering) return fail(rendering.error());
  compositing_ = rendering->compositing;
  g_debug("GL compositing %s: %s", compositing_ == Compositing::Off ? "off" : "WebKit's default",
          rendering->reason.c_str());
  return Done{};
}

void DesktopApp::on_request(const InstanceRequest& request) {
  if (AppWindow* main = windows_.find(kMainWindow.label); main && !request.activation_token.empty())
    gtk_window_set_startup_id(main->window, request.activation_token.c_str());
  controller_.on_cli_action(request.action);
}

Result<> DesktopApp::start() {
  load_automation_script();
  g_debug("display backend: %s", display_backend_name());
  if (auto decided = decide_rendering(); !decided) return decided;
  auto webdata = private_folder(options_.data_dir, "webdata");
  if (!webdata) return fail(webdata.error());
  auto cache = private_folder(options_.data_dir, "cache");
  if (!cache) return fail(cache.error());
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", webdata->c_str(), "base-cache-directory", cache->c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  if (!context_) return fail("无法创建网页环境");
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context_);
  set_default_window_icon();  // the image the tray shows, too
  handle_downloads(context_, windows_);

  WindowOptions main;
  main.url = kMainWindow.page;
  main.title = kMainWindow.title;
  main.width = kMainWindow.width;
  main.height = kMainWindow.height;
  main.min_width = kMainWindow.min_width;
  main.min_height = kMainWindow.min_height;
  main.decorations = false;
  if (auto made = windows_.create_window(kMainWindow.label, main); !made) return made;

  hotkeys_.register_all();  // individual failures only show up as status
  // A first start's window is already shown; an action that goes to the main page waits for it.
  if (const CliAction* action = cli_action_named(options_.action); action && action->hotkey &&
                                                                    std::string(action->hotkey) != "open-window")
    pending_action_ = action->name;
  return tray_.build();
}

int DesktopApp::run() {
  gtk_main();
  return platform_.exit_code();
}

WebKitWebView* DesktopApp::make_view(const std::string& label, bool transparent, WebKitWebView* related) {
  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  add_script(manager, label_script(label));
  std::string bridge = bridge_script_with_token(reinterpret_cast<const char*>(embedded::kBridgeScript), bridge_token_);
  add_script(manager, bridge.c_str());
  add_script(manager, reinterpret_cast<const char*>(embedded::kDragRegionScript));
  attach_bridge(manager, {windows_, commands_, export_grants_, bridge_token_}, label);

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.debug);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  keep_timers_running_when_hidden(settings);
  // Under software GL the flat pages paint faster without compositing and save a GL context per
  // window (tens of MB); with a GPU, WebKit's own policy stays.
  if (compositing_ == Compositing::Off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // Views after the first are related to the main view: they share its web process,
  // which shares Web Storage live and costs less memory than a process per window.
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", manager, "settings", settings,
      related ? "related-view" : nullptr, related, nullptr));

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

void DesktopApp::load_automation_script() {
  if (options_.automation_script.empty()) return;
  std::ifstream in(options_.automation_script);
  std::stringstream ss;
  ss << in.rdbuf();
  automation_script_ = ss.str();
}

void DesktopApp::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !is_own_origin(webkit_web_view_get_uri(view))) return;
  if (!self->automation_script_.empty())
    webkit_web_view_evaluate_javascript(view, self->automation_script_.c_str(), -1, nullptr, "kestrin-automation.js",
                                        nullptr, nullptr, nullptr);
  // The page's listeners are in place once it has loaded (the frame starts on DOMContentLoaded).
  if (!self->pending_action_.empty() && self->windows_.label_of(view) == kMainWindow.label)
    self->controller_.on_cli_action(std::exchange(self->pending_action_, ""));
}

gboolean DesktopApp::on_web_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  self->platform_.notify(title ? title : "", body ? body : "");
  return TRUE;
}

}  // namespace kestrin
