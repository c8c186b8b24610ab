#include "engine/runtime/Engine.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Invoke.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Random.h"
#include "engine/runtime/SceneManager.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {

struct Hook {
  int id;
  FramePhase phase;
  std::function<void()> fn;
  bool service;
  bool removed = false;
};

constexpr size_t kPhases = 3;
size_t PhaseIndex(FramePhase phase) { return static_cast<size_t>(phase); }

struct EngineState {
  std::mutex clockMutex;
  std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
  // Bumped under clockMutex by every SetClock: the frame loop keeps its own reference to the
  // clock and takes the lock only when this changed.
  std::atomic<uint64_t> clockVersion{1};
  std::shared_ptr<Clock> loopClock;
  uint64_t loopClockVersion = 0;
  // Hooks in the order they were added. While hooks run, new ones wait in `added` (so that
  // `hooks` never moves under a running hook) and join when the outermost run ends.
  std::vector<Hook> hooks;
  std::vector<Hook> added;
  size_t phaseHooks[kPhases] = {};  // live hooks per phase, in `hooks` and `added`
  bool anyRemoved = false;
  int nextHookId = 0;
  int runningHooks = 0;
  std::atomic<bool> quit{false};
};

EngineState& E() {
  static EngineState e;
  return e;
}

// Drops removed hooks and lets the waiting ones join; only when no hook runs.
void SettleHooks() {
  auto& e = E();
  if (e.runningHooks > 0) return;
  if (e.anyRemoved) {
    std::erase_if(e.hooks, [](const Hook& h) { return h.removed; });
    e.anyRemoved = false;
  }
  if (!e.added.empty()) {
    for (auto& h : e.added) {
      if (!h.removed) e.hooks.push_back(std::move(h));
    }
    e.added.clear();
  }
}

void MarkRemoved(Hook& h) {
  if (h.removed) return;
  h.removed = true;
  --E().phaseHooks[PhaseIndex(h.phase)];
  E().anyRemoved = true;
}

int AddHook(FramePhase phase, std::function<void()> fn, bool service) {
  if (!fn) errors::ArgumentNull("fn");
  auto& e = E();
  auto& to = e.runningHooks > 0 ? e.added : e.hooks;
  to.push_back({++e.nextHookId, phase, std::move(fn), service});
  ++e.phaseHooks[PhaseIndex(phase)];
  return e.nextHookId;
}

void CallHooks(FramePhase phase) {
  auto& e = E();
  // Also when a hook throws something that is not a std::exception (it propagates).
  struct Running {
    Running() { ++E().runningHooks; }
    ~Running() {
      --E().runningHooks;
      SettleHooks();
    }
  } running;
  // `hooks` neither grows nor shrinks while hooks run, so each is called in place.
  for (size_t i = 0; i < e.hooks.size(); ++i) {
    Hook& h = e.hooks[i];
    if (h.removed || h.phase != phase) continue;
    try {
      h.fn();
    } catch (const std::exception& ex) {
      Debug::LogException(ex, "in an engine frame hook");
    }
  }
}

// Most phases of an idle frame have no hook: those cost one load.
inline void RunHooks(EngineState& e, FramePhase phase) {
  if (e.phaseHooks[PhaseIndex(phase)] != 0) CallHooks(phase);
}

}  // namespace

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

void Engine::SetClock(std::shared_ptr<Clock> clock) {
  if (!clock) errors::ArgumentNull("clock");
  double now = clock->Now();
  {
    std::lock_guard<std::mutex> lock(E().clockMutex);
    E().clock = std::move(clock);
    E().clockVersion.fetch_add(1, std::memory_order_release);
  }
  Time::Reset(now);
}

Clock& Engine::clock() { return *clockPtr(); }

std::shared_ptr<Clock> Engine::clockPtr() {
  std::lock_guard<std::mutex> lock(E().clockMutex);
  return E().clock;
}

void Engine::ResetForTests(std::shared_ptr<Clock> clock) {
  auto& e = E();
  World::Instance().ResetForTests();
  Routines::ResetForTests();
  Invokes::ResetForTests();
  SceneManager::ResetForTests();
  LayerMask::ResetForTests();
  Random::ResetForTests();
  for (auto* list : {&e.hooks, &e.added}) {
    for (auto& h : *list) {
      if (!h.service) MarkRemoved(h);
    }
  }
  SettleHooks();  // later, when called from a running hook
  e.quit.store(false);
  Instance().SetClock(clock ? std::move(clock) : std::make_shared<ManualClock>());
}

void Engine::Step() {
  Debug::SetMainThreadIfUnset();
  auto& e = E();
  if (const uint64_t v = e.clockVersion.load(std::memory_order_acquire); v != e.loopClockVersion) {
    std::lock_guard<std::mutex> lock(e.clockMutex);
    e.loopClock = e.clock;
    e.loopClockVersion = e.clockVersion.load(std::memory_order_relaxed);
  }
  Time::BeginFrame(e.loopClock->Now());
  auto& world = World::Instance();
  RunHooks(e, FramePhase::Begin);
  world.RunStart();
  world.RunUpdate();
  Routines::StepFrame();
  Invokes::Step();
  RunHooks(e, FramePhase::AfterUpdate);
  world.RunLateUpdate();
  Routines::StepEndOfFrame();
  RunHooks(e, FramePhase::EndOfFrame);
  world.ProcessDestroys(Time::timeAsDouble());
}

int Engine::AddFrameHook(FramePhase phase, std::function<void()> fn) { return AddHook(phase, std::move(fn), false); }

int Engine::AddServiceHook(FramePhase phase, std::function<void()> fn) { return AddHook(phase, std::move(fn), true); }

void Engine::RemoveFrameHook(int id) {
  auto& e = E();
  for (auto* list : {&e.hooks, &e.added}) {
    for (auto& h : *list) {
      if (h.id == id) MarkRemoved(h);
    }
  }
  SettleHooks();
}

namespace {
void Broadcast(const char* hook, const std::function<void(MonoBehaviour&)>& fn) {
  World::Instance().ForEachActiveBehaviour([&](MonoBehaviour& b) { World::Guard(b, hook, [&] { fn(b); }); });
}
}  // namespace

void Engine::BroadcastPause(bool paused) {
  Broadcast("OnApplicationPause", [paused](MonoBehaviour& b) { b.OnApplicationPause(paused); });
}
void Engine::BroadcastFocus(bool focused) {
  Broadcast("OnApplicationFocus", [focused](MonoBehaviour& b) { b.OnApplicationFocus(focused); });
}
void Engine::BroadcastQuit() {
  Broadcast("OnApplicationQuit", [](MonoBehaviour& b) { b.OnApplicationQuit(); });
}

void Engine::RequestQuit() { E().quit.store(true); }
bool Engine::quitRequested() const { return E().quit.load(); }

}  // namespace engine
