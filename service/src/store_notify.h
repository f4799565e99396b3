// Personal messages: what the service tells one account about its friends and shared tasks.
#pragma once
#include <string>
#include <vector>

#include "db.h"

namespace kestrin {

struct Message {
  std::string id, type, title, body, shareId;
  int64_t createdAt = 0;
  bool read = false;
};

constexpr int64_t kMessageKeepMs = 180LL * 86400000;
constexpr int64_t kMessagesKept = 500;

// Adds a message inside the caller's transaction; the recipient keeps the newest 500 of the
// last 180 days.
void addMessage(Tx &tx, const std::string &recipient, const std::string &type, const std::string &title,
                const std::string &body, const std::string &shareId, int64_t now);
// The newest `limit` messages of the recipient that are still kept.
std::vector<Message> listMessages(Db &db, const std::string &recipient, int64_t limit, int64_t now);
// False when the recipient has no such message.
bool markMessageRead(Db &db, const std::string &recipient, const std::string &id, int64_t now);

}  // namespace kestrin
