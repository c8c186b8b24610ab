#pragma once
// The animator: a controller of layers with states (each a clip and a speed), parameters
// (float, int, bool, trigger) and transitions, played on game time (scaled, or unscaled by
// its update mode) times the animator's speed, once per frame after the Update pass, while
// it is enabled on an active object. One definition serves scene objects and canvas widgets.
//
// Each frame, per layer: the current state's time advances; then the first transition of
// the current state (then of "any state") whose conditions hold, and whose exit time is
// reached when it has one, moves the layer to its destination; triggers it used are reset.
// Headless, a transition or cross-fade switches the current state at once; IsInTransition
// reports the fade time still running. A state's normalized time is time / clip length
// (it keeps growing past 1; a state without a clip or of length 0 reports 0).
//
// Names and hashes: StringToHash is CRC-32 of the UTF-8 name, as a signed 32-bit number.
// A state answers to its name and to "<layer name>.<state name>".
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetObject.h"
#include "engine/object/Component.h"
#include "engine/render/Animation.h"

namespace engine {

enum class AnimatorControllerParameterType : int { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
enum class AnimatorConditionMode : int { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };
enum class AnimatorUpdateMode : int { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

class AnimatorController : public AssetObject {
 public:
  struct Parameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
  };
  struct Condition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
  };
  struct Transition {
    int from = -1;  // state index; -1: any state
    int to = 0;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;  // normalized
    float duration = 0.0f;  // seconds
  };
  struct State {
    std::string name;
    std::shared_ptr<AnimationClip> clip;
    float speed = 1.0f;
    int nameHash = 0;
  };
  struct Layer {
    std::string name;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int defaultState = 0;
  };

  explicit AnimatorController(std::string name = "") : AssetObject(std::move(name)) {}
  std::string typeName() const override { return "AnimatorController"; }

  // Authoring. AddLayer returns the layer index; AddState the state index (the first state
  // of a layer is its default). Bad indexes raise ArgumentOutOfRangeException, a transition
  // naming a missing parameter ArgumentException.
  int AddLayer(const std::string& name);
  int AddState(int layer, const std::string& name, std::shared_ptr<AnimationClip> clip, float speed = 1.0f);
  void AddParameter(Parameter p);
  // from = "" for any state.
  void AddTransition(int layer, const std::string& from, const std::string& to, std::vector<Condition> conditions,
                     bool hasExitTime = false, float exitTime = 1.0f, float duration = 0.0f);

  const std::vector<Layer>& layers() const { return layers_; }
  const std::vector<Parameter>& parameters() const { return parameters_; }
  // Every clip of the states, each once, in order of first use.
  std::vector<std::shared_ptr<AnimationClip>> animationClips() const;
  // -1 when missing.
  int FindState(int layer, int hash) const;

 private:
  std::vector<Layer> layers_;
  std::vector<Parameter> parameters_;
};

struct AnimatorStateInfo {
  int fullPathHash = 0;
  int shortNameHash = 0;
  float normalizedTime = 0.0f;
  float length = 0.0f;
  float speed = 1.0f;
  bool loop = false;
  // The state's name, or "<layer>.<state>".
  bool IsName(const std::string& name) const;

 private:
  friend class Animator;
  std::string name_;
  std::string layerName_;
};

class Animator : public Behaviour {
 public:
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();
  std::string typeName() const override { return "Animator"; }
  static int StringToHash(const std::string& name);

  std::shared_ptr<AnimatorController> runtimeAnimatorController() const { return controller_; }
  // Every layer starts in its default state at time 0; parameters take their defaults.
  void setRuntimeAnimatorController(const std::shared_ptr<AnimatorController>& c);
  float speed = 1.0f;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;

  int layerCount() const;
  // "" outside the layers.
  std::string GetLayerName(int layer) const;
  bool HasState(int layer, int stateHash) const;
  // Goes to the state (layer -1: the first layer that has it) at `normalizedTime` (kKeepTime:
  // from the start, or where it is when it is the current state). A missing state leaves
  // everything as it was and logs the warning "Animator.Play: State could not be found".
  void Play(const std::string& stateName, int layer = -1, float normalizedTime = kKeepTime);
  void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
  void CrossFade(const std::string& stateName, float normalizedDuration, int layer = -1,
                 float normalizedTimeOffset = kKeepTime);
  void CrossFade(int stateHash, float normalizedDuration, int layer = -1, float normalizedTimeOffset = kKeepTime);
  // The current state of a layer (an empty info outside the layers or without a controller).
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  // The name of the current state of a layer ("" when none).
  std::string GetCurrentStateName(int layer) const;
  // The length of the named clip of the controller (0 when missing).
  float GetClipLength(const std::string& clipName) const;

  // Parameters by name or hash. A missing parameter (or one of another type) logs the
  // warning "Parameter '<name>' does not exist." and changes nothing; getters then answer
  // 0 / false.
  void SetTrigger(const std::string& name);
  void SetTrigger(int hash);
  void ResetTrigger(const std::string& name);
  void ResetTrigger(int hash);
  void SetBool(const std::string& name, bool v);
  void SetBool(int hash, bool v);
  bool GetBool(const std::string& name) const;
  void SetInteger(const std::string& name, int v);
  void SetInteger(int hash, int v);
  int GetInteger(const std::string& name) const;
  void SetFloat(const std::string& name, float v);
  void SetFloat(int hash, float v);
  float GetFloat(const std::string& name) const;
  // Whether a trigger is set and not yet used.
  bool GetTriggerSet(const std::string& name) const;

  // Advances by `seconds` (before the animator speed), as a frame would. Negative or NaN:
  // nothing.
  void Update(float seconds);
  void Tick();

 protected:
  void OnAttached() override;

 private:
  struct LayerState {
    int state = -1;
    float time = 0.0f;
    float fadeLeft = 0.0f;
  };
  struct ParamValue {
    float f = 0.0f;
    int i = 0;
    bool b = false;
  };
  int ParamIndex(int hash, AnimatorControllerParameterType type, bool warn) const;
  void Go(int layer, int state, float normalizedTime, float fadeSeconds);
  bool Resolve(int hash, int& layer, int& state) const;
  bool ConditionsHold(const AnimatorController::Transition& t) const;
  void Step(float dt);
  std::shared_ptr<AnimatorController> controller_;
  std::vector<LayerState> layers_;
  std::vector<ParamValue> params_;
  std::vector<int> paramHashes_;
  int startFrame_ = -1;
};

}  // namespace engine
