#include "engine/runtime/Engine.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Invoke.h"
#include "engine/runtime/Log.h"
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

struct EngineState {
  std::mutex clockMutex;
  std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
  std::vector<Hook> hooks;
  int nextHookId = 0;
  int runningHooks = 0;
  std::atomic<bool> quit{false};
};

EngineState& E() {
  static EngineState e;
  return e;
}

void RunHooks(FramePhase phase) {
  auto& e = E();
  ++e.runningHooks;
  // Hooks added while running wait for the next frame.
  const size_t n = e.hooks.size();
  for (size_t i = 0; i < n; ++i) {
    if (e.hooks[i].removed || e.hooks[i].phase != phase) continue;
    auto fn = e.hooks[i].fn;  // the vector may grow during the call
    try {
      fn();
    } catch (const std::exception& ex) {
      Debug::LogException(ex, "in an engine frame hook");
    }
  }
  --e.runningHooks;
  if (e.runningHooks == 0) std::erase_if(e.hooks, [](const Hook& h) { return h.removed; });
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
  std::erase_if(e.hooks, [](const Hook& h) { return !h.service; });
  e.runningHooks = 0;
  e.quit.store(false);
  Instance().SetClock(clock ? std::move(clock) : std::make_shared<ManualClock>());
}

void Engine::Step() {
  Debug::SetMainThreadIfUnset();
  Time::BeginFrame(clock().Now());
  auto& world = World::Instance();
  RunHooks(FramePhase::Begin);
  world.RunStart();
  world.RunUpdate();
  Routines::StepFrame();
  Invokes::Step();
  RunHooks(FramePhase::AfterUpdate);
  world.RunLateUpdate();
  Routines::StepEndOfFrame();
  RunHooks(FramePhase::EndOfFrame);
  world.ProcessDestroys(Time::timeAsDouble());
}

int Engine::AddFrameHook(FramePhase phase, std::function<void()> fn) {
  if (!fn) errors::ArgumentNull("fn");
  auto& e = E();
  e.hooks.push_back({++e.nextHookId, phase, std::move(fn), false});
  return e.nextHookId;
}

int Engine::AddServiceHook(FramePhase phase, std::function<void()> fn) {
  if (!fn) errors::ArgumentNull("fn");
  auto& e = E();
  e.hooks.push_back({++e.nextHookId, phase, std::move(fn), true});
  return e.nextHookId;
}

void Engine::RemoveFrameHook(int id) {
  auto& e = E();
  for (auto& h : e.hooks) {
    if (h.id == id) h.removed = true;
  }
  if (e.runningHooks == 0) std::erase_if(e.hooks, [](const Hook& h) { return h.removed; });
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
