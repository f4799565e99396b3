// A request thread pool that grows with the number of open connections and shrinks when idle.
// The HTTP library holds one thread per keep-alive connection, so a fixed small pool makes
// the 9th concurrent connection wait for one of the first eight to close.
#pragma once
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kestrin {

class ElasticPool : public httplib::TaskQueue {
 public:
  // min threads start at once, so a burst of new connections does not wait for thread creation.
  ElasticPool(size_t minThreads, size_t maxThreads) : min_(minThreads), max_(maxThreads) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < min_; ++i) spawn();
  }
  ~ElasticPool() override = default;

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && threads_ < max_) {
      spawn();
    } else {
      wake_.notify_one();
    }
  }

  void shutdown() override {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    finished_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  void spawn() {  // with mutex_ held
    ++threads_;
    ++running_;
    std::thread([this] { work(); }).detach();
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool got = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty() && (stopping_ || (!got && threads_ > min_))) break;
      if (jobs_.empty()) continue;
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
    --threads_;
    --running_;
    finished_.notify_all();
  }

  size_t min_, max_;
  size_t threads_ = 0, idle_ = 0, running_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace kestrin
