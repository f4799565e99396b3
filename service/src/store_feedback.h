// Feedback as the service keeps it: one row per submission, keyed on the sender's uid.
#pragma once
#include <string>

#include "db.h"

namespace kestrin {

struct Feedback {
  std::string uid, kind, text, contact;
  int64_t createdAt = 0;
};

// The kind as stored: "feature", "bug" or "other" (anything else).
std::string feedbackKind(const std::string &kind);
// The first `limit` characters (code points) of UTF-8 text.
std::string firstCharacters(const std::string &utf8, size_t limit);

// Counts the sender's submission in the day starting at dayWindow and stores it unless that
// count exceeds perDay, in one transaction. Returns whether it was stored.
bool addFeedback(Db &db, const Feedback &f, int64_t dayWindow, int64_t perDay);

}  // namespace kestrin
