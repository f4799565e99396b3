// What the HTTP layer lets in: open connections in total and per client address, and the bytes
// of request bodies held at once.
#pragma once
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

  void unreserve(size_t bytes) {
    std::lock_guard lock(mutex_);
    held_ -= bytes;
  }

 private:
  std::mutex mutex_;
  size_t maxConnections_, maxPerAddress_, bodyBudget_;
  size_t open_ = 0, held_ = 0;
  std::map<std::string, size_t> perAddress_;
};

}  // namespace kestrin
