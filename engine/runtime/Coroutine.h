#pragma once
// Frame-stepped routines: C++20 coroutines hosted by a MonoBehaviour.
//
//   Routine Blink(MonoBehaviour* self) {
//     while (true) {
//       co_await WaitForSeconds{0.5f};
//       ...
//     }
//   }
//   Coroutine c = behaviour->StartCoroutine(Blink(behaviour));
//
// Pass what a routine needs as parameters (they are copied into its frame); a capturing lambda
// coroutine would read its captures from a lambda object that is gone after the call.
//
// A routine is lazy: it does not run until StartCoroutine, which runs it at once up to its first
// wait. Inside a Routine only these can be awaited:
//   WaitForFrame{}            resume in the routine step of the next frame ("yield null")
//   WaitForEndOfFrame{}       resume at the end of this frame (or the next, when already there)
//   WaitForSeconds{s}         game time (scaled); resumes at the first later frame whose time has
//                             reached the target
//   WaitForSecondsRealtime{s} real time since start-up, not scaled
//   WaitUntil{pred}/WaitWhile{pred}  checked once per frame in the routine step, from the next frame on
//   another Routine           runs it nested, at once; continues when it ends (its exception is
//                             rethrown here)
//   a Coroutine handle        waits until that started routine has ended or was stopped
//
// Every wait except the nested routine resumes no earlier than the next frame's matching step, so a
// routine can never spin inside one frame. A routine ends when its body returns, when it throws
// (the exception is logged), when StopCoroutine/StopAllCoroutines is called, or when its host
// behaviour is disabled, its GameObject deactivated or destroyed. Stopping destroys the coroutine
// frame (and the frames of nested routines) at once, or, when the routine itself is running, as
// soon as it suspends.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class MonoBehaviour;
class Routine;
class Coroutine;

namespace detail {
struct RoutineTask;
}

struct WaitForFrame {};
struct WaitForEndOfFrame {};
struct WaitForSeconds {
  float seconds = 0;
};
struct WaitForSecondsRealtime {
  float seconds = 0;
};
// g++ 12 destroys a temporary awaited in place twice when it holds a lambda that captures an
// owning object (a shared_ptr): name the wait first (`WaitUntil w{pred}; co_await w;`) instead
// of `co_await WaitUntil{pred}` in that case.
struct WaitUntil {
  std::function<bool()> predicate;
};
struct WaitWhile {
  std::function<bool()> predicate;
};

enum class RoutineWait : uint8_t { None, Frame, EndOfFrame, Seconds, Realtime, Until, While, Started };

class Routine {
 public:
  struct promise_type;
  using HandleType = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return h_ && h_.done(); }
  HandleType handle() const { return h_; }
  HandleType release() { return std::exchange(h_, {}); }
  void reset() {
    if (h_) std::exchange(h_, {}).destroy();
  }

 private:
  explicit Routine(HandleType h) : h_(h) {}
  HandleType h_{};
};

namespace detail {
// Fills the wait of a suspending routine (frame and phase stamps come from the scheduler).
void SetWait(Routine::promise_type& p, RoutineWait kind, double amount, std::function<bool()> pred);
void SetWaitStarted(Routine::promise_type& p, std::weak_ptr<RoutineTask> other);
// The scheduler's current leaf bookkeeping for nested routines.
void EnterChild(Routine::promise_type& parent, Routine::promise_type& child, Routine::HandleType childHandle);
void LeaveChild(Routine::promise_type& child);
}  // namespace detail

struct Routine::promise_type {
  Routine get_return_object() { return Routine(HandleType::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(HandleType h) noexcept {
      auto& p = h.promise();
      if (p.parent) {
        detail::LeaveChild(p);
        return p.parent;
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }

  struct WaitAwaiter {
    promise_type* p;
    RoutineWait kind;
    double amount;
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(HandleType) { detail::SetWait(*p, kind, amount, std::move(pred)); }
    void await_resume() const noexcept {}
  };
  WaitAwaiter await_transform(WaitForFrame) { return {this, RoutineWait::Frame, 0, {}}; }
  WaitAwaiter await_transform(WaitForEndOfFrame) { return {this, RoutineWait::EndOfFrame, 0, {}}; }
  WaitAwaiter await_transform(WaitForSeconds w) { return {this, RoutineWait::Seconds, w.seconds, {}}; }
  WaitAwaiter await_transform(WaitForSecondsRealtime w) { return {this, RoutineWait::Realtime, w.seconds, {}}; }
  WaitAwaiter await_transform(WaitUntil w) { return {this, RoutineWait::Until, 0, std::move(w.predicate)}; }
  WaitAwaiter await_transform(WaitWhile w) { return {this, RoutineWait::While, 0, std::move(w.predicate)}; }

  struct ChildAwaiter {
    promise_type* p;
    Routine child;
    bool await_ready() const noexcept { return !child.valid() || child.done(); }
    std::coroutine_handle<> await_suspend(HandleType) {
      detail::EnterChild(*p, child.handle().promise(), child.handle());
      return child.handle();
    }
    void await_resume() {
      if (child.valid() && child.handle().promise().error) std::rethrow_exception(child.handle().promise().error);
    }
  };
  ChildAwaiter await_transform(Routine&& child) { return {this, std::move(child)}; }

  struct StartedAwaiter {
    promise_type* p;
    std::weak_ptr<detail::RoutineTask> other;
    bool await_ready() const noexcept;
    void await_suspend(HandleType) { detail::SetWaitStarted(*p, other); }
    void await_resume() const noexcept {}
  };
  StartedAwaiter await_transform(const Coroutine& c);

  // Scheduler state of this frame.
  RoutineWait wait = RoutineWait::None;
  double until = 0;
  std::function<bool()> predicate;
  std::weak_ptr<detail::RoutineTask> waitingFor;
  int stampFrame = 0;
  uint64_t stampPhase = 0;
  HandleType parent{};
  detail::RoutineTask* task = nullptr;
  std::exception_ptr error;
};

// Handle of a started routine. Empty when the start failed. Tests false once the routine ended.
class Coroutine {
 public:
  Coroutine() = default;
  explicit Coroutine(std::weak_ptr<detail::RoutineTask> t) : task_(std::move(t)) {}
  bool running() const;
  explicit operator bool() const { return running(); }
  const std::weak_ptr<detail::RoutineTask>& task() const { return task_; }
  bool operator==(const Coroutine& o) const {
    return !task_.owner_before(o.task_) && !o.task_.owner_before(task_);
  }

 private:
  std::weak_ptr<detail::RoutineTask> task_;
};

inline Routine::promise_type::StartedAwaiter Routine::promise_type::await_transform(const Coroutine& c) {
  return {this, c.task()};
}

// The routine scheduler. Engine::Step drives it; MonoBehaviour::StartCoroutine and friends
// call it. Resumption order inside one step is the order routines were started.
class Routines {
 public:
  static Coroutine Start(const std::shared_ptr<MonoBehaviour>& host, Routine routine);
  static void Stop(const Coroutine& c);
  // Stops `c` only when `host` started it (a behaviour cannot stop another one's routine).
  static void Stop(const MonoBehaviour* host, const Coroutine& c);
  static void StopAll(const MonoBehaviour* host);
  // Number of routines that have not ended (all hosts, or one host).
  static size_t Count();
  static size_t Count(const MonoBehaviour* host);

  // Frame steps (called by the engine).
  static void StepFrame();       // frame, seconds, realtime, until/while, started-routine waits
  static void StepEndOfFrame();  // end-of-frame waits
  // Ends every routine without running it further.
  static void ResetForTests();
};

}  // namespace engine
