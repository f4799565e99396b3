#pragma once
// The channel between a window's page and the host: messages from the bridge script arrive here,
// are checked, run, and answered with a JSON value or rejected with a text.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "json.h"

namespace kestrin {

class DesktopApp;

class PendingReply {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Json& value);
  void reject(const std::string& message);

 private:
  WebKitScriptMessageReply* reply_;
  bool done_ = false;
};
using Reply = std::shared_ptr<PendingReply>;

inline constexpr const char* kChannelName = "kestrin";

// Registers the channel on one window's content manager; messages are taken as coming from `label`.
void attach_bridge(WebKitUserContentManager* manager, DesktopApp& app, const std::string& label);

}  // namespace kestrin
