#pragma once
// The frame loop. One Step() is one engine frame, in the engine's order:
//   1. frame-begin hooks (engine systems: web driver, asset loads, audio clocks, input)
//   2. Start of every behaviour enabled since its last frame, then Update of every enabled
//      behaviour in creation order
//   3. routines waiting a frame or seconds resume; delayed/repeating Invoke calls fire;
//      then the after-update hooks
//   4. LateUpdate
//   5. end-of-frame routines, then end-of-frame hooks
//   6. deferred destroys (OnDisable, then OnDestroy), preference save when dirty
// Time values are published before step 1. A Destroy requested during the frame takes effect
// in step 6: the object still gets the rest of this frame's calls (Update of behaviours not yet
// reached, LateUpdate, end-of-frame routines). Behaviours added during a pass are first called
// in the next frame. Hooks run in the order they were added; an exception thrown by a hook or a
// behaviour is logged and the frame goes on.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/runtime/Clock.h"

namespace engine {

enum class FramePhase { Begin, AfterUpdate, EndOfFrame };

class Engine {
 public:
  static Engine& Instance();
  // Destroys every object, clears hooks and routines, resets time and the frame count and
  // installs the given clock (a fresh ManualClock by default). Every test fixture calls it.
  static void ResetForTests(std::shared_ptr<Clock> clock = nullptr);

  void SetClock(std::shared_ptr<Clock> clock);
  Clock& clock();
  std::shared_ptr<Clock> clockPtr();

  // Runs one frame.
  void Step();

  // Hooks ticked once per frame in the given phase; returns an id for removal.
  // Frame hooks are cleared by ResetForTests; service hooks belong to engine services that
  // live for the whole process (web driver, preference store, input) and survive it.
  int AddFrameHook(FramePhase phase, std::function<void()> fn);
  int AddServiceHook(FramePhase phase, std::function<void()> fn);
  void RemoveFrameHook(int id);

  // Application events delivered to every active behaviour that handles them
  // (OnApplicationPause, OnApplicationFocus, OnApplicationQuit).
  void BroadcastPause(bool paused);
  void BroadcastFocus(bool focused);
  void BroadcastQuit();

  // Application::Quit calls RequestQuit; the loop owner stops after the current frame.
  void RequestQuit();
  bool quitRequested() const;
};

}  // namespace engine
