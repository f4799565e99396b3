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

// Counts the sender's submission for the day starting at dayWindow and stores it unless that
// count exceeds perDay. Returns whether it was stored. Runs inside the caller's transaction.
bool storeFeedback(Tx &tx, const Feedback &f, int64_t dayWindow, long perDay);

}  // namespace kestrin
