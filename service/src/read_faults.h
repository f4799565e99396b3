// Test-only fault: with KESTRIN_TEST_READ_FAULTS=N in the environment the first N database reads
// fail with an unexpected error after taking their connection, which shows that every path gives
// the connection back. Only whoever starts the process can set it.
#pragma once
#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace kestrin {

inline void readFaultPoint() {
  static std::atomic<long> left{[] {
    const char *v = std::getenv("KESTRIN_TEST_READ_FAULTS");
    return v ? std::atol(v) : 0L;
  }()};
  if (left.load(std::memory_order_relaxed) > 0 && left.fetch_sub(1) > 0) throw std::runtime_error("injected read fault");
}

}  // namespace kestrin
