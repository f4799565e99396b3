// What the HTTP layer lets in: open connections in total and per client address, and the bytes
// of request bodies held at once.
#pragma once
#include <malloc.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace kestrin {

class Admission {
 public:
  Admission(size_t maxConnections, size_t maxPerAddress, size_t bodyBudget)
      : maxConnections_(maxConnections), maxPerAddress_(maxPerAddress), bodyBudget_(bodyBudget) {}

  bool admit(const std::string &address) {
    std::lock_guard lock(mutex_);
    if (open_ >= maxConnections_) return false;
    size_t &mine = perAddress_[address];
    if (mine >= maxPerAddress_) {
      if (mine == 0) perAddress_.erase(address);
      return false;
    }
    ++mine, ++open_;
    return true;
  }

  void leave(const std::string &address) {
    std::lock_guard lock(mutex_);
    auto it = perAddress_.find(address);
    if (it == perAddress_.end()) return;
    --open_;
    if (--it->second == 0) perAddress_.erase(it);
  }

  // A body larger than the whole budget is still let in when nothing else is held, so the
  // budget never refuses a body the size limits allow.
  bool reserve(size_t bytes) {
    std::lock_guard lock(mutex_);
    if (held_ > 0 && held_ + bytes > bodyBudget_) return false;
    held_ += bytes;
    return true;
  }

  // True when this leaves no body held after large ones came through since the last such
  // moment: the time to hand the freed memory back to the system (see releaseFreedMemory).
  bool unreserve(size_t bytes) {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    releasedSinceIdle_ += bytes;
    if (held_ > 0 || releasedSinceIdle_ < kReturnAfterBytes) return false;
    releasedSinceIdle_ = 0;
    return true;
  }

 private:
  std::mutex mutex_;
  size_t maxConnections_, maxPerAddress_, bodyBudget_;
  static constexpr size_t kReturnAfterBytes = 16 * 1024 * 1024;
  size_t open_ = 0, held_ = 0, releasedSinceIdle_ = 0;
  std::map<std::string, size_t> perAddress_;
};

// Hands the free pages of every malloc arena back to the system. Large bodies are freed on the
// worker threads, whose arenas otherwise keep those pages for good.
inline void releaseFreedMemory() { malloc_trim(0); }

}  // namespace kestrin
