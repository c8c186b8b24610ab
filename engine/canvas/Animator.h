#pragma once
// A first animator: named parameters (trigger, bool, int, float), layers with a current state
// each, clips with lengths, and play / cross-fade to a state by name. There is no state machine
// yet: triggers stay set until reset or consumed, and states change only by Play, CrossFade or
// SetCurrentState. While enabled, the current state of every layer advances its normalized
// time by dt * speed / its clip length (a state without a clip, or a zero length, stays at 0)
// in Update, on the scaled time.
#include <map>
#include <string>
#include <vector>

#include "engine/object/Component.h"

namespace engine {

class Animator : public MonoBehaviour {
 public:
  enum class ParameterType : int { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
  struct StateInfo {
    std::string name;
    float length = 0;          // of the state's clip (0 without one)
    float normalizedTime = 0;  // 1 per clip length played
    bool IsName(const std::string& n) const { return name == n; }
  };
  struct Transition {
    std::string target;
    float duration = 0;  // of the cross-fade, in normalized time of the target
  };
  std::string typeName() const override { return "Animator"; }

  float speed = 1;

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;
  // True when the trigger was set; clears it.
  bool ConsumeTrigger(const std::string& name);
  void SetBool(const std::string& name, bool v);
  bool GetBool(const std::string& name) const;
  void SetInteger(const std::string& name, int v);
  int GetInteger(const std::string& name) const;
  void SetFloat(const std::string& name, float v);
  float GetFloat(const std::string& name) const;
  // Whether a parameter of that name (any type) was set.
  bool HasParameter(const std::string& name) const { return params_.count(name) != 0; }

  // Clips (a state plays the clip of its own name); a negative or NaN length raises
  // ArgumentException.
  void AddClip(const std::string& name, float length);
  // -1 when there is no such clip.
  float GetClipLength(const std::string& name) const;
  const std::map<std::string, float>& clips() const { return clips_; }

  int layerCount() const { return static_cast<int>(layers_.size()); }
  // Adds layers up to `count` (each starts without a state).
  void SetLayerCount(int count);
  // Layers outside 0..layerCount-1 raise ArgumentOutOfRangeException.
  const StateInfo& GetCurrentAnimatorStateInfo(int layer) const;
  const std::string& currentStateName(int layer = 0) const { return GetCurrentAnimatorStateInfo(layer).name; }
  // Makes `state` current at normalizedTime (what a transition would do; tests use it too).
  void SetCurrentState(const std::string& state, int layer = 0, float normalizedTime = 0);
  void Play(const std::string& state, int layer = 0, float normalizedTime = 0) { SetCurrentState(state, layer, normalizedTime); }
  // Switches to `state` at once and records the fade (normalized duration, not negative).
  void CrossFade(const std::string& state, float normalizedDuration, int layer = 0);
  // The last cross-fade of a layer (empty target before any).
  const Transition& lastTransition(int layer = 0) const;

  // Advances the states by dt seconds.
  void Advance(float dt);
  void Update() override;

 private:
  struct Param {
    ParameterType type;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct Layer {
    StateInfo state;
    Transition transition;
  };
  Layer& LayerAt(int layer);
  const Layer& LayerAt(int layer) const;
  std::map<std::string, Param> params_;
  std::map<std::string, float> clips_;
  std::vector<Layer> layers_ = std::vector<Layer>(1);
};

}  // namespace engine
