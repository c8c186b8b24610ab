/*
 * Logs beats on a schedule kept in game time: the start sets the first due time, and a later frame
 * logs at most one beat once that time has come.
 */
#include "app/LoopHeartbeat.h"

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace app {

void LoopHeartbeat::Start() {
  next_ = engine::Time::time() + interval;
  engine::Debug::Log("heartbeat: " + gameObject()->name() + " started");
}

void LoopHeartbeat::Update() {
  if (interval <= 0 || engine::Time::time() < next_) return;
  ++beats;
  // Counting from the due time, not from now, keeps a late frame from shifting the later beats.
  next_ += interval;
  engine::Debug::Log("heartbeat: " + std::to_string(beats) + " at frame " + std::to_string(engine::Time::frameCount()));
}

void RegisterLoopHeartbeat() {
  engine::TypeRegistry::Instance().Register<LoopHeartbeat>("LoopHeartbeat", "MonoBehaviour").Field("interval", &LoopHeartbeat::interval);
}

}  // namespace app
