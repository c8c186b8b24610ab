#pragma once
// Behaviours for engine tests: a recorder that logs every hook as "<name>.<Hook>".
#include <string>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/TypeRegistry.h"

namespace enginetest {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

class Recorder : public engine::MonoBehaviour {
 public:
  std::string id = "r";
  std::function<void(Recorder&)> onUpdate;
  std::function<void(Recorder&)> onAwake;
  std::function<void(Recorder&)> onStart;
  std::function<void(Recorder&)> onDestroy;
  std::function<void(Recorder&)> onEnable;
  std::function<void(Recorder&)> onDisable;

  void Awake() override { Rec("Awake"); if (onAwake) onAwake(*this); }
  void OnEnable() override { Rec("OnEnable"); if (onEnable) onEnable(*this); }
  void Start() override { Rec("Start"); if (onStart) onStart(*this); }
  void Update() override { Rec("Update"); if (onUpdate) onUpdate(*this); }
  void LateUpdate() override { Rec("LateUpdate"); }
  void OnDisable() override { Rec("OnDisable"); if (onDisable) onDisable(*this); }
  void OnDestroy() override { Rec("OnDestroy"); if (onDestroy) onDestroy(*this); }
  void OnApplicationPause(bool p) override { Rec(p ? "Pause" : "Resume"); }
  void OnApplicationFocus(bool f) override { Rec(f ? "Focus" : "Blur"); }
  void OnApplicationQuit() override { Rec("Quit"); }
  void Rec(const std::string& hook) { Log().push_back(id + "." + hook); }
};

// Adds a recorder with the given id.
inline std::shared_ptr<Recorder> AddRecorder(const std::shared_ptr<engine::GameObject>& go, const std::string& id,
                                             std::function<void(Recorder&)> setup = nullptr) {
  // The id must be known before Awake runs inside AddComponent: build, name, then attach.
  auto r = std::make_shared<Recorder>();
  r->id = id;
  if (setup) setup(*r);
  go->AddComponentInstance(r);
  return r;
}

// Keeps only the entries that start with `prefix` hooks of interest (drops Update/LateUpdate when asked).
inline std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& hook) {
  std::vector<std::string> out;
  for (const auto& e : log) {
    if (e.size() < hook.size() || e.compare(e.size() - hook.size(), hook.size(), hook) != 0) out.push_back(e);
  }
  return out;
}

}  // namespace enginetest
