#pragma once
// The injectable clock behind every engine time. The client runs on a real monotonic clock;
// tests use a ManualClock they advance by hand, so that timing tests are exact and instant.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock started (monotonic, never decreasing).
  virtual double Now() const = 0;
  // Local and UTC wall-clock time, milliseconds since the Unix epoch.
  virtual int64_t UtcMillis() const = 0;
};

class RealClock : public Clock {
 public:
  RealClock() : start_(std::chrono::steady_clock::now()) {}
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  int64_t UtcMillis() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Thread-safe manual clock; Advance() is the only way time moves.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t utcStartMillis = 1767225600000 /* 2026-01-01T00:00:00Z */)
      : utcStart_(utcStartMillis) {}
  double Now() const override { return now_.load(); }
  int64_t UtcMillis() const override { return utcStart_ + static_cast<int64_t>(now_.load() * 1000.0); }
  void Advance(double seconds) {
    double cur = now_.load();
    while (!now_.compare_exchange_weak(cur, cur + seconds)) {
    }
  }
  void Set(double seconds) { now_.store(seconds); }

 private:
  std::atomic<double> now_{0.0};
  int64_t utcStart_;
};

}  // namespace engine
