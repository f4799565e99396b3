#include "bridge_channel.h"

#include "desktop_app.h"
#include "shell_operations.h"

namespace kestrin {
namespace {

struct Channel {
  DesktopApp* app;
  std::string label;
};

JSCContext* reply_context() {
  static JSCContext* context = jsc_context_new();
  return context;
}

// Messages are JSON texts {kind, name, args}; anything else is refused before it runs.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  auto reply = std::make_shared<PendingReply>(raw);

  AppWindow* sender = channel->app->window(channel->label);
  if (!sender || !is_own_origin(webkit_web_view_get_uri(sender->view))) {
    reply->reject("拒绝：调用不是来自应用自己的页面");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    reply->reject("参数错误：消息格式无效");
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string() ||
      !message.contains("name") || !message["name"].is_string()) {
    reply->reject("参数错误：消息格式无效");
    return TRUE;
  }
  const std::string kind = message["kind"];
  const std::string name = message["name"];
  const Json args = message.contains("args") ? message["args"] : Json(nullptr);

  if (kind == "command") {
    CommandResult r = channel->app->commands().run(name, args);
    if (r.ok) reply->answer(r.value);
    else reply->reject(r.error);
  } else if (kind == "shell") {
    run_shell_operation(*channel->app, channel->label, name, args, reply);
  } else {
    reply->reject("参数错误：未知的调用类型");
  }
  return TRUE;
}

}  // namespace

PendingReply::~PendingReply() {
  if (!done_) webkit_script_message_reply_return_error_message(reply_, "操作未完成");
  webkit_script_message_reply_unref(reply_);
}

void PendingReply::answer(const Json& value) {
  if (done_) return;
  done_ = true;
  // The answer travels as JSON text that the bridge parses, which keeps members in their order.
  std::string json = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* v = jsc_value_new_string(reply_context(), json.c_str());
  webkit_script_message_reply_return_value(reply_, v);
  g_object_unref(v);
}

void PendingReply::reject(const std::string& message) {
  if (done_) return;
  done_ = true;
  webkit_script_message_reply_return_error_message(reply_, message.c_str());
}

void attach_bridge(WebKitUserContentManager* manager, DesktopApp& app, const std::string& label) {
  auto* channel = new Channel{&app, label};
  std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), channel,
                        [](gpointer p, GClosure*) { delete static_cast<Channel*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannelName, nullptr);
}

}  // namespace kestrin
