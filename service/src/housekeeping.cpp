/*
 * Deletes outdated rows in three separate writes and counts the pictures and identities removed.
 * Times are in milliseconds, with cutoffs measured back from the caller's now, except for the
 * quote day. A background thread repeats a given callback and shares a mutex-guarded stop flag
 * with the destructor.
 */
#include "housekeeping.h"

#include <chrono>

namespace kestrin {

HousekeepingReport housekeeping(Db &db, int64_t now, const HousekeepingRules &rules) {
  constexpr int64_t day = 86400000;
  HousekeepingReport report;
  db.write([&](Tx &tx) {
    tx.query("DELETE FROM otp_codes WHERE expires_at < $1", {now - day});
    tx.query("DELETE FROM counters WHERE win < $1", {now - 3 * day});
    // A token goes 30 days after it was revoked or expired, whichever came first.
    tx.query("DELETE FROM tokens WHERE revoked_at < $1 OR expires_at < $1", {now - 30 * day});
    tx.query("DELETE FROM quote_devices WHERE day < $1", {rules.oldestQuoteDay});
  });
  db.write([&](Tx &tx) {
    // A picture is kept while its owner's document names it (as a path or inside an address).
    report.uploads = int64_t(tx.query(
        "DELETE FROM uploads WHERE created_at < $1 AND NOT EXISTS (SELECT 1 FROM sync_docs d"
        " WHERE d.uid = uploads.owner_uid AND d.data LIKE '%' || uploads.path || '%') RETURNING path",
        {now - rules.uploadGraceMs}).size());
  });
  db.write([&](Tx &tx) {
    // The age check spares a new identity that has not stored anything yet.
    auto idle = tx.query(
        "SELECT i.uid FROM identities i WHERE i.type = 'anon' AND i.created_at < $1"
        " AND NOT EXISTS (SELECT 1 FROM sync_docs d WHERE d.uid = i.uid AND d.updated_at >= $1)"
        " AND NOT EXISTS (SELECT 1 FROM uploads u WHERE u.owner_uid = i.uid AND u.created_at >= $1)",
        {now - rules.anonIdleMs});
    for (const auto &row : idle) {
      std::string uid = row.text(0);
      tx.query("DELETE FROM tokens WHERE uid = $1", {uid});
      tx.query("DELETE FROM sync_docs WHERE uid = $1", {uid});
      tx.query("DELETE FROM uploads WHERE owner_uid = $1", {uid});
      tx.query("DELETE FROM identities WHERE uid = $1", {uid});
    }
    report.identities = int64_t(idle.size());
  });
  return report;
}

Housekeeper::Housekeeper(std::function<void()> pass)
    : thread_([this, pass = std::move(pass)] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
          lock.unlock();
          pass();
          lock.lock();
          // The predicate is tested before sleeping, so a stop requested during the pass ends the
          // loop without an hour's wait.
          wake_.wait_for(lock, std::chrono::hours(1), [this] { return stopping_; });
        }
      }) {}

Housekeeper::~Housekeeper() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the thread's test
    // and its sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace kestrin
