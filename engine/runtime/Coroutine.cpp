/*
 * Runs coroutines on behalf of MonoBehaviour hosts and resumes each one when its wait is over.
 * Start wraps a routine in a task and runs it to its first wait; SetWait notes the wait in the
 * promise and makes that routine the task's leaf; StepFrame and StepEndOfFrame then resume the
 * leaves that are due. Ending a task only marks it and frees its frames, while Sweep removes it
 * from the list once no step is running. The one Scheduler has no lock, so all calls must come
 * from a single thread.
 */
#include "engine/runtime/Coroutine.h"

#include <algorithm>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace detail {
struct RoutineTask {
  std::weak_ptr<MonoBehaviour> host;
  // Only compared, never dereferenced, so a host's tasks can still be matched after the weak
  // pointer has expired.
  MonoBehaviour* hostRaw = nullptr;
  Routine top;                    // owns the outermost frame; nested frames live inside it
  Routine::HandleType leaf{};     // the innermost routine, the one that waits
  // True while the leaf is being resumed. A frame must not be destroyed during that time, so
  // Finish only sets stopRequested.
  bool running = false;
  bool finished = false;
  bool stopRequested = false;

  void ReleaseHost() {
    // The host may already be gone. Its count lets StopAll return early, so it has to follow every
    // start and finish.
    if (auto h = host.lock(); h && h->routineCount_ > 0) --h->routineCount_;
  }
  static void AddHost(MonoBehaviour& h) { ++h.routineCount_; }
};
}  // namespace detail

namespace {

using detail::RoutineTask;

struct Scheduler {
  std::vector<std::shared_ptr<RoutineTask>> tasks;
  uint64_t phase = 0;  // counts routine steps, for "not in the step that registered the wait"
  // Above zero while a step loops over tasks by index; Sweep must not shift the entries then.
  int stepping = 0;
  bool anyFinished = false;  // some task is finished and still in `tasks`
};

Scheduler& S() {
  static Scheduler s;
  return s;
}

// Ends a task: destroys its frames (unless it is running; then as soon as it suspends).
void Finish(RoutineTask& t) {
  if (t.finished) return;
  if (t.running) {
    t.stopRequested = true;
    return;
  }
  // Marked before the frames are destroyed, so a destructor that stops this task again returns at
  // the check above.
  t.finished = true;
  S().anyFinished = true;
  t.ReleaseHost();
  t.leaf = {};
  // Frame destructors may run engine code; the task is already marked finished.
  Routine doomed = std::move(t.top);
  doomed.reset();
}

void Resume(const std::shared_ptr<RoutineTask>& task) {
  RoutineTask& t = *task;
  if (t.finished || !t.leaf) return;
  // A copy, because the routine can change t.leaf while it runs, by waiting or by entering a
  // nested routine.
  auto leaf = t.leaf;
  leaf.promise().wait = RoutineWait::None;
  leaf.promise().predicate = nullptr;
  t.running = true;
  leaf.resume();
  t.running = false;
  // Only the end of the outermost routine ends the task; a nested one hands the leaf back to its
  // parent.
  if (t.top.done()) {
    // The exception is logged here, so it does not escape into the frame loop and the other tasks
    // go on.
    if (auto err = t.top.handle().promise().error) {
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& e) {
        auto h = t.host.lock();
        Debug::LogException(e, "in a routine of " + (h ? h->typeName() : std::string("?")));
      } catch (...) {
        Debug::LogError("Unknown exception in a routine");
      }
    }
    Finish(t);
  } else if (t.stopRequested) {
    Finish(t);
  }
}

// A step ends a task whose host is gone, inactive or disabled. The routine is not paused and does
// not continue when the host is enabled again.
bool HostOk(const RoutineTask& t) {
  auto h = t.host.lock();
  return h && h->isActiveAndEnabled();
}

// Whether the leaf's wait is over in the frame step.
bool DueInFrameStep(RoutineTask& t) {
  auto& p = t.leaf.promise();
  const int frame = Time::frameCount();
  // A wait made in this frame is never due in it, so even a wait of zero seconds lasts until a
  // later frame.
  if (p.stampFrame >= frame) return false;
  switch (p.wait) {
    case RoutineWait::Frame:
      return true;
    case RoutineWait::Seconds:
      return Time::timeAsDouble() >= p.until;
    case RoutineWait::Realtime:
      return Time::realtimeSinceStartupAsDouble() >= p.until;
    case RoutineWait::Until:
      return p.predicate && p.predicate();
    case RoutineWait::While:
      // A missing predicate ends a While wait at once, whereas an Until wait without one never
      // comes due.
      return !p.predicate || !p.predicate();
    case RoutineWait::Started: {
      auto other = p.waitingFor.lock();
      // A task that has been removed from the list and freed counts as finished.
      return !other || other->finished;
    }
    default:
      return false;
  }
}

void Sweep() {
  auto& s = S();
  if (s.stepping > 0 || !s.anyFinished) return;
  std::erase_if(s.tasks, [](const auto& t) { return t->finished; });
  s.anyFinished = false;
}

}  // namespace

namespace detail {

void SetWait(Routine::promise_type& p, RoutineWait kind, double amount, std::function<bool()> pred) {
  p.wait = kind;
  p.stampFrame = Time::frameCount();
  p.stampPhase = S().phase;
  p.predicate = std::move(pred);
  // The deadline is absolute: a wait of 0.5 made at time 2.0 is due from 2.5 on.
  if (kind == RoutineWait::Seconds) p.until = Time::timeAsDouble() + amount;
  if (kind == RoutineWait::Realtime) p.until = Time::realtimeSinceStartupAsDouble() + amount;
  if (p.task) p.task->leaf = Routine::HandleType::from_promise(p);
}

void SetWaitStarted(Routine::promise_type& p, std::weak_ptr<RoutineTask> other) {
  SetWait(p, RoutineWait::Started, 0, nullptr);
  p.waitingFor = std::move(other);
}

void EnterChild(Routine::promise_type& parent, Routine::promise_type& child, Routine::HandleType childHandle) {
  child.parent = Routine::HandleType::from_promise(parent);
  // Nested routines share the task, so a wait made at any depth moves the same leaf.
  child.task = parent.task;
  if (child.task) child.task->leaf = childHandle;
}

void LeaveChild(Routine::promise_type& child) {
  if (child.task) child.task->leaf = child.parent;
}

}  // namespace detail

bool Routine::promise_type::StartedAwaiter::await_ready() const noexcept {
  auto t = other.lock();
  return !t || t->finished;
}

bool Coroutine::running() const {
  auto t = task_.lock();
  return t && !t->finished;
}

Coroutine Routines::Start(const std::shared_ptr<MonoBehaviour>& host, Routine routine) {
  if (!routine.valid()) errors::ArgumentNull("routine");
  if (!host) errors::ArgumentNull("host");
  host->CheckAlive();
  if (!host->isActiveAndEnabled()) {
    auto go = host->ownerUnchecked();
    Debug::LogError("Coroutine couldn't be started because the game object '" + (go ? go->name() : std::string()) +
                    "' is inactive!");
    return {};
  }
  // A routine that is already done gives an empty handle and never becomes a task.
  if (routine.done()) return {};
  auto task = std::make_shared<RoutineTask>();
  task->host = host;
  task->hostRaw = host.get();
  task->top = std::move(routine);
  task->leaf = task->top.handle();
  task->top.handle().promise().task = task.get();
  RoutineTask::AddHost(*host);
  // Listed before its first run, so that a StopAll made from inside the routine finds it.
  S().tasks.push_back(task);
  Resume(task);  // runs at once up to the first wait
  return Coroutine(task);
}

void Routines::Stop(const Coroutine& c) {
  if (auto t = c.task().lock()) Finish(*t);
}

void Routines::Stop(const MonoBehaviour* host, const Coroutine& c) {
  // Does nothing when the routine belongs to another host.
  if (auto t = c.task().lock(); t && t->hostRaw == host) Finish(*t);
}

void Routines::StopAll(const MonoBehaviour* host) {
  if (!host || host->routineCount() == 0) return;
  // Copy: finishing a routine runs frame destructors that may start or stop others.
  auto tasks = S().tasks;
  for (const auto& t : tasks) {
    if (t->hostRaw == host) Finish(*t);
  }
}

size_t Routines::Count() {
  size_t n = 0;
  for (const auto& t : S().tasks) n += t->finished ? 0 : 1;
  return n;
}

size_t Routines::Count(const MonoBehaviour* host) {
  size_t n = 0;
  for (const auto& t : S().tasks) n += (!t->finished && t->hostRaw == host) ? 1 : 0;
  return n;
}

void Routines::StepFrame() {
  auto& s = S();
  ++s.phase;
  if (s.tasks.empty()) return;
  ++s.stepping;
  // Fixed before the loop: routines started during this step are appended behind n and have
  // already run to their first wait.
  const size_t n = s.tasks.size();
  for (size_t i = 0; i < n; ++i) {
    // Copies the pointer, since a resumed routine may start others and make the vector reallocate.
    auto task = s.tasks[i];
    if (task->finished || !task->leaf) continue;
    if (!HostOk(*task)) {
      Finish(*task);
      continue;
    }
    if (task->leaf.promise().wait == RoutineWait::EndOfFrame) continue;
    bool due = false;
    try {
      // Wait predicates are caller code and may throw; this ends just the one task.
      due = DueInFrameStep(*task);
    } catch (const std::exception& e) {
      Debug::LogException(e, "in a routine's wait condition");
      Finish(*task);
      continue;
    }
    if (due) Resume(task);
  }
  --s.stepping;
  Sweep();
}

void Routines::StepEndOfFrame() {
  auto& s = S();
  const uint64_t phase = ++s.phase;
  if (s.tasks.empty()) return;
  ++s.stepping;
  const size_t n = s.tasks.size();
  for (size_t i = 0; i < n; ++i) {
    auto task = s.tasks[i];
    if (task->finished || !task->leaf) continue;
    auto& p = task->leaf.promise();
    // A wait made in the frame step with phase 6 is due when this step raises the phase to 7. One
    // made during this step is stamped 7 and stays until the next end of frame.
    if (p.wait != RoutineWait::EndOfFrame || p.stampPhase >= phase) continue;
    if (!HostOk(*task)) {
      Finish(*task);
      continue;
    }
    Resume(task);
  }
  --s.stepping;
  Sweep();
}

void Routines::ResetForTests() {
  auto& s = S();
  // Moved out first, because frame destructors may start or stop routines while this loop runs.
  auto tasks = std::move(s.tasks);
  s.tasks.clear();
  for (const auto& t : tasks) {
    // Makes Finish destroy the frames at once instead of deferring, so this must be called from
    // outside any routine.
    t->running = false;
    Finish(*t);
  }
  s.tasks.clear();
  s.stepping = 0;
  s.anyFinished = false;
}

}  // namespace engine
