#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrin {

// A pinned time (epoch ms) instead of the system clock, 0 = not pinned. Set once at start from
// --fixed-clock, so tests can make writes land in the same millisecond for certain and can start
// a service "months later" on the same database.
inline std::atomic<int64_t> &pinnedClockMs() {
  static std::atomic<int64_t> pinned{0};
  return pinned;
}

inline int64_t nowMs() {
  if (int64_t pinned = pinnedClockMs().load(std::memory_order_relaxed)) return pinned;
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The calendar day ("YYYY-MM-DD") at `ms` in a fixed offset zone; daily quotas and the sentence
// of the day turn over at midnight there.
inline std::string dayKey(int64_t ms, int offsetMinutes) {
  int64_t days = (ms + int64_t(offsetMinutes) * 60000) / 86400000;
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400, doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", int(y + (m <= 2)), int(m), int(d));
  return out;
}

// Start (epoch ms) of the day containing ms in the zone; the window of daily counters.
inline int64_t dayStart(int64_t ms, int offsetMinutes) {
  int64_t off = int64_t(offsetMinutes) * 60000;
  return (ms + off) / 86400000 * 86400000 - off;
}

}  // namespace kestrin
