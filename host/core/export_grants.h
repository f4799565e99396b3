#pragma once
// The files the export commands may write: only paths the save dialog has just returned. A page
// bug or an injected script could otherwise write anywhere the user can, including places where
// a file runs at the next login. Each path is granted once and for a short time.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "result.h"

namespace kestrin {

class ExportGrants {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kLifetime{5};

  explicit ExportGrants(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

  // A path the save dialog returned.
  void grant(const std::string& path);
  // Uses up the grant of `path`; fails with the reason when there is none.
  Result<> redeem(const std::string& path);

 private:
  struct Grant {
    std::string path;
    Clock::time_point expires;
  };
  void drop_expired();

  std::function<Clock::time_point()> now_;
  std::vector<Grant> grants_;
};

}  // namespace kestrin
