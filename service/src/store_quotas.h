// Counters behind every rate limit and quota, the random-quote quota, and storage use.
#pragma once
#include <string>
#include <vector>

#include "db.h"

namespace kestrin {

// Fixed-window counters. Adds one and returns the new count.
int64_t bumpCounter(Tx &tx, const std::string &key, int64_t window);
int64_t counterValue(Tx &tx, const std::string &key, int64_t window);

// Takes one attempt from every key's window before a costly check, in one transaction, so that
// however many requests race only `limit` attempts per window pass. False (nothing taken) when
// any key has none left.
bool takeAttempt(Db &db, const std::vector<std::string> &keys, int64_t window, int64_t limit);
// Gives the attempt back once the check succeeded: only failures count against the limit.
void returnAttempt(Tx &tx, const std::vector<std::string> &keys, int64_t window);

// Random quotes: the device's use today and the quote it got last (-1 = none).
struct QuoteUse {
  int64_t used = 0, lastQuote = -1;
};
QuoteUse quoteUse(Tx &tx, const std::string &day, const std::string &device);
void recordQuote(Tx &tx, const std::string &day, const std::string &device, int64_t quote);

// Bytes an identity stores: its uploads, and its document.
int64_t uploadBytes(Tx &tx, const std::string &uid);
int64_t documentBytes(Tx &tx, const std::string &uid);

struct Usage {
  std::string uid, type;
  int64_t documentBytes = 0, uploadBytes = 0, uploads = 0;
};
// Every identity that stores something, the largest first.
std::vector<Usage> usageByIdentity(Db &db);

}  // namespace kestrin
