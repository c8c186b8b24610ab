#pragma once
// A small behaviour that shows the frame loop runs: it logs its first frame and then one
// heartbeat every `interval` seconds of game time.
#include "engine/object/Component.h"

namespace app {

class LoopHeartbeat : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "LoopHeartbeat"; }
  void Start() override;
  void Update() override;

  float interval = 1.0f;
  int beats = 0;

 private:
  float next_ = 0;
};

void RegisterLoopHeartbeat();

}  // namespace app
