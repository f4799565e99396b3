/*
 * Carries script messages from a window's page to the host and the answers back. A message is
 * handled in on_message, which checks the sending window, then parses the text with the token, and
 * only then picks a table by kind. The answer callbacks share one PendingReply, so a handler may
 * answer at once or long after the signal has returned.
 */
#include "bridge_channel.h"

#include <memory>

#include "bridge_message.h"
#include "gtk_windows.h"
#include "host_commands.h"
#include "shell_table.h"

namespace kestrin {
namespace {

// Lives as long as the signal connection, whose destroy callback deletes it. The token and label
// are copies, but the targets are references and must outlive the content manager.
struct Channel {
  BridgeTargets targets;
  std::string label;
};

// Created on first use and kept for the life of the process; every successful reply builds its
// string value in it.
JSCContext* reply_context() {
  static JSCContext* context = jsc_context_new();
  return context;
}

// Answers one message exactly once; a reply dropped unanswered rejects the page's call.
class PendingReply {
 public:
  // The extra reference keeps the reply usable after the signal handler returns, as a late answer
  // needs.
  explicit PendingReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() {
    // Reached when the last callback holding this object is destroyed without having settled it.
    if (!done_) webkit_script_message_reply_return_error_message(reply_, "操作未完成");
    webkit_script_message_reply_unref(reply_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void settle(const Result<Json>& result) {
    // The first answer wins; later ones are ignored.
    if (done_) return;
    done_ = true;
    if (!result) return webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
    // The answer travels as JSON text that the bridge parses, which keeps members in their order.
    std::string json = result->dump(-1, ' ', false, Json::error_handler_t::replace);
    g_autoptr(JSCValue) v = jsc_value_new_string(reply_context(), json.c_str());
    webkit_script_message_reply_return_value(reply_, v);
  }

 private:
  WebKitScriptMessageReply* reply_;
  bool done_ = false;
};

Result<BridgeMessage> read_message(JSCValue* value, const std::string& token) {
  // Conversion to a string would also accept numbers and objects, so the type is tested first.
  if (!jsc_value_is_string(value)) return fail("参数错误：消息格式无效");
  g_autofree gchar* text = jsc_value_to_string(value);
  return parse_bridge_message(text, token);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  // Shared because std::function copies its callable, while PendingReply itself cannot be copied.
  auto reply = std::make_shared<PendingReply>(raw);
  if (!channel->targets.windows.own_page_view(channel->label)) {
    reply->settle(fail("拒绝：调用不是来自应用自己的页面"));
    return TRUE;
  }
  auto message = read_message(value, channel->targets.token);
  if (!message) reply->settle(fail(message.error()));
  else if (message->kind == "command")
    channel->targets.commands.run(message->name, message->args, [reply](Result<Json> r) { reply->settle(r); });
  else if (message->kind == "shell")
    run_shell_call(channel->targets.windows, channel->targets.grants, channel->label, message->name, message->args,
                   [reply](Result<Json> r) { reply->settle(r); });
  else reply->settle(fail("参数错误：未知的调用类型"));
  // TRUE tells WebKit the message is taken, even when the answer is still to come.
  return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* manager, BridgeTargets targets, const std::string& label) {
  auto* channel = new Channel{targets, label};
  // The signal detail must equal the name registered below, or the handler would not run.
  std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), channel,
                        [](gpointer p, GClosure*) { delete static_cast<Channel*>(p); }, GConnectFlags(0));
  // Registered after the signal is connected, so no message can arrive without a handler.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannelName, nullptr);
}

}  // namespace kestrin
