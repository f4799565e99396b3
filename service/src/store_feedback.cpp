/*
 * Sorts feedback into kinds, stores it under a daily count in one write, and cuts UTF-8 text
 * between code points.
 */
#include "store_feedback.h"

#include "store_quotas.h"

namespace kestrin {

std::string feedbackKind(const std::string &kind) {
  return kind == "feature" || kind == "bug" ? kind : "other";
}

std::string firstCharacters(const std::string &utf8, size_t limit) {
  size_t chars = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "éa" with limit 1 is
    // cut at index 2, after both bytes of "é".
    if ((static_cast<unsigned char>(utf8[i]) & 0xc0) != 0x80 && chars++ == limit) return utf8.substr(0, i);
  }
  return utf8;
}

bool addFeedback(Db &db, const Feedback &f, int64_t dayWindow, int64_t perDay) {
  bool stored = false;
  db.write([&](Tx &tx) {
    stored = bumpCounter(tx, "feedback:" + f.uid, dayWindow) <= perDay;
    if (!stored) return;
    tx.query("INSERT INTO feedback (uid, kind, text, contact, created_at) VALUES ($1, $2, $3, $4, $5)",
             {f.uid, f.kind, f.text, f.contact, f.createdAt});
  });
  return stored;
}

}  // namespace kestrin
