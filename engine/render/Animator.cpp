/*
 * Runs layered state machines described by a controller. The controller holds the layers, states,
 * parameters and transitions; an Animator copies the starting states and parameter defaults when
 * the controller is assigned, then keeps its own state, time and fade for each layer. Callers set
 * parameters, or jump with Play and CrossFade; Tick and Update feed Step, which advances time and
 * fires at most one transition per layer. Runtime layers and parameters are paired with the
 * controller's by index, so that order must not change while an Animator uses it.
 */
#include "engine/render/Animator.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/TickList.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

// ---------------------------------------------------------------- controller

int AnimatorController::AddLayer(const std::string& name) {
  layers_.push_back({name, {}, {}, 0});
  return static_cast<int>(layers_.size()) - 1;
}

int AnimatorController::AddState(int layer, const std::string& name, std::shared_ptr<AnimationClip> clip, float speed) {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) errors::ArgumentOutOfRange("layer");
  auto& l = layers_[static_cast<size_t>(layer)];
  // The name's hash is stored here so that lookups by short name need no rehashing. A NaN speed
  // becomes 0, which holds the state still.
  l.states.push_back({name, std::move(clip), std::isnan(speed) ? 0.0f : speed, Animator::StringToHash(name)});
  return static_cast<int>(l.states.size()) - 1;
}

void AnimatorController::AddParameter(Parameter p) {
  for (auto& q : parameters_) {
    if (q.name == p.name) {
      // Replacing in place keeps the parameter's index, which Animators rely on to find their own
      // value for it.
      q = std::move(p);
      return;
    }
  }
  parameters_.push_back(std::move(p));
}

void AnimatorController::AddTransition(int layer, const std::string& from, const std::string& to,
                                       std::vector<Condition> conditions, bool hasExitTime, float exitTime,
                                       float duration) {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) errors::ArgumentOutOfRange("layer");
  // An empty name means "from any state" and is stored as -1. FindState also returns -1 for an
  // unknown name, so the check below tests for emptiness to tell the two apart.
  const int f = from.empty() ? -1 : FindState(layer, Animator::StringToHash(from));
  const int t = FindState(layer, Animator::StringToHash(to));
  if ((!from.empty() && f < 0) || t < 0) errors::ArgumentOutOfRange("state");
  for (auto& c : conditions) {
    // Parameters, like states, must be added before the transitions that use them. A condition on
    // an unknown name could not hold, so it is refused here rather than left to block the
    // transition.
    const bool known = std::any_of(parameters_.begin(), parameters_.end(), [&](const Parameter& p) { return p.name == c.parameter; });
    if (!known) errors::Argument("Transition condition names a missing parameter '" + c.parameter + "'");
  }
  layers_[static_cast<size_t>(layer)].transitions.push_back(
      {f, t, std::move(conditions), hasExitTime, exitTime, (std::isnan(duration) || duration < 0.0f) ? 0.0f : duration});
}

// Clips come in layer and state order, and one used by several states is listed once. Identity is
// by pointer, so two different clips with the same name both appear.
std::vector<std::shared_ptr<AnimationClip>> AnimatorController::animationClips() const {
  std::vector<std::shared_ptr<AnimationClip>> out;
  for (auto& l : layers_)
    for (auto& s : l.states)
      if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
  return out;
}

int AnimatorController::FindState(int layer, int hash) const {
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) return -1;
  const auto& l = layers_[static_cast<size_t>(layer)];
  for (size_t i = 0; i < l.states.size(); ++i) {
    // Accepts the hash of either the short name or "Layer.State"; the first match wins. The full
    // path is hashed again for each state compared.
    if (l.states[i].nameHash == hash || Animator::StringToHash(l.name + "." + l.states[i].name) == hash)
      return static_cast<int>(i);
  }
  return -1;
}

bool AnimatorStateInfo::IsName(const std::string& name) const {
  // An info taken when there was no current state has an empty name and matches nothing, not even
  // an empty string.
  return !name_.empty() && (name == name_ || name == layerName_ + "." + name_);
}

// ---------------------------------------------------------------- animator

int Animator::StringToHash(const std::string& name) {
  // A CRC-32 of the name's bytes, so the same name gives the same hash in every run. All 32 bits
  // are kept, so a valid hash can be negative and its sign must not be used as an error mark.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
  return static_cast<int>(static_cast<uint32_t>(crc));
}

void Animator::OnAttached() { TickList<Animator>::Add(std::static_pointer_cast<Animator>(shared_from_this())); }

void Animator::setRuntimeAnimatorController(const std::shared_ptr<AnimatorController>& c) {
  CheckAlive();
  controller_ = c;
  // Cleared before the null check, so removing the controller leaves no layers behind. Assigning
  // the same controller again restarts its layers and restores the parameter defaults.
  layers_.clear();
  params_.clear();
  paramHashes_.clear();
  if (!c) return;
  // A layer without states gets -1, which the other methods treat as "no current state". Otherwise
  // the default is clamped to the list: index 5 with three states starts in state 2.
  for (auto& l : c->layers()) layers_.push_back({l.states.empty() ? -1 : std::clamp(l.defaultState, 0, static_cast<int>(l.states.size()) - 1), 0.0f, 0.0f});
  for (auto& p : c->parameters()) {
    // Triggers start unset whatever their default says, so none fires merely because a controller
    // was assigned.
    params_.push_back({p.defaultFloat, p.defaultInt, p.type == AnimatorControllerParameterType::Trigger ? false : p.defaultBool});
    paramHashes_.push_back(StringToHash(p.name));
  }
  startFrame_ = Time::frameCount();
}

int Animator::layerCount() const { return static_cast<int>(layers_.size()); }

std::string Animator::GetLayerName(int layer) const {
  if (!controller_ || layer < 0 || layer >= layerCount()) return {};
  return controller_->layers()[static_cast<size_t>(layer)].name;
}

bool Animator::HasState(int layer, int stateHash) const {
  return controller_ && controller_->FindState(layer, stateHash) >= 0;
}

// A negative layer searches the layers in order and writes back the one that matched. A given
// layer is searched alone, and one out of range simply fails, so callers go on to index with the
// results only after true.
bool Animator::Resolve(int hash, int& layer, int& state) const {
  if (!controller_) return false;
  if (layer >= 0) {
    state = controller_->FindState(layer, hash);
    return state >= 0;
  }
  for (int l = 0; l < layerCount(); ++l) {
    state = controller_->FindState(l, hash);
    if (state >= 0) {
      layer = l;
      return true;
    }
  }
  return false;
}

void Animator::Go(int layer, int state, float normalizedTime, float fadeSeconds) {
  auto& ls = layers_[static_cast<size_t>(layer)];
  const auto& st = controller_->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
  const float len = st.clip ? st.clip->length() : 0.0f;
  if (normalizedTime == kKeepTime) {
    // Compared before the state is overwritten below: asking for the current state again lets it
    // run on, while a different state starts at 0.
    if (ls.state != state) ls.time = 0.0f;
  } else {
    // The time is given as a share of the clip: 0.5 of a 2-second clip is 1 second. Without a clip
    // the length is 0, and so is the time.
    ls.time = std::isnan(normalizedTime) ? 0.0f : normalizedTime * len;
  }
  ls.state = state;
  // Also ends a fade in progress, since Play passes 0.
  ls.fadeLeft = fadeSeconds;
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
  CheckAlive();
  int state = -1;
  if (!Resolve(stateHash, layer, state)) {
    Debug::LogWarning("Animator.Play: State could not be found");
    return;
  }
  Go(layer, state, normalizedTime, 0.0f);
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
  Play(StringToHash(stateName), layer, normalizedTime);
}

// The target becomes the current state at once; the fade is just a countdown that IsInTransition
// reports. The length of the state being left must be read before Go replaces it.
void Animator::CrossFade(int stateHash, float normalizedDuration, int layer, float normalizedTimeOffset) {
  CheckAlive();
  int state = -1;
  if (!Resolve(stateHash, layer, state)) {
    Debug::LogWarning("Animator.Play: State could not be found");
    return;
  }
  // The fade length is given relative to the state being left.
  const auto& cur = layers_[static_cast<size_t>(layer)];
  float from = 0.0f;
  if (cur.state >= 0) {
    const auto& s = controller_->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(cur.state)];
    from = s.clip ? s.clip->length() : 0.0f;
  }
  // Leaving a 2-second clip with 0.25 gives a fade of 0.5 seconds; leaving a state without a clip
  // gives none.
  const float fade = (std::isnan(normalizedDuration) || normalizedDuration < 0.0f) ? 0.0f : normalizedDuration * from;
  Go(layer, state, normalizedTimeOffset, fade);
}

void Animator::CrossFade(const std::string& stateName, float normalizedDuration, int layer, float normalizedTimeOffset) {
  CrossFade(StringToHash(stateName), normalizedDuration, layer, normalizedTimeOffset);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (!controller_ || layer < 0 || layer >= layerCount()) return info;
  const auto& ls = layers_[static_cast<size_t>(layer)];
  if (ls.state < 0) return info;
  const auto& l = controller_->layers()[static_cast<size_t>(layer)];
  const auto& st = l.states[static_cast<size_t>(ls.state)];
  info.name_ = st.name;
  info.layerName_ = l.name;
  info.shortNameHash = st.nameHash;
  info.fullPathHash = StringToHash(l.name + "." + st.name);
  info.length = st.clip ? st.clip->length() : 0.0f;
  // Step does not wrap a state's time, so this passes 1 on a looping clip: 5 seconds into a
  // 2-second clip reads 2.5.
  info.normalizedTime = info.length > 0.0f ? ls.time / info.length : 0.0f;
  info.speed = st.speed;
  info.loop = st.clip && st.clip->wrapMode == WrapMode::Loop;
  return info;
}

bool Animator::IsInTransition(int layer) const {
  if (layer < 0 || layer >= layerCount()) return false;
  return layers_[static_cast<size_t>(layer)].fadeLeft > 0.0f;
}

std::string Animator::GetCurrentStateName(int layer) const {
  if (!controller_ || layer < 0 || layer >= layerCount()) return {};
  const int s = layers_[static_cast<size_t>(layer)].state;
  return s < 0 ? std::string() : controller_->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(s)].name;
}

// Returns the first clip of that name in layer and state order. An unknown name gives 0, the same
// as a clip of zero length.
float Animator::GetClipLength(const std::string& clipName) const {
  if (!controller_) return 0.0f;
  for (auto& c : controller_->animationClips())
    if (c->name() == clipName) return c->length();
  return 0.0f;
}

int Animator::ParamIndex(int hash, AnimatorControllerParameterType type, bool warn) const {
  if (controller_) {
    const auto& ps = controller_->parameters();
    // Both the hash and the type must match, so a Bool is not found when asked for as a Trigger.
    // The two bounds cover a controller whose parameter list has changed in size since it was
    // assigned.
    for (size_t i = 0; i < paramHashes_.size() && i < ps.size(); ++i)
      if (paramHashes_[i] == hash && ps[i].type == type) return static_cast<int>(i);
  }
  if (warn) {
    // Shows the name if the hash belongs to a parameter of another type, and the bare number
    // otherwise.
    std::string name = std::to_string(hash);
    if (controller_)
      for (auto& p : controller_->parameters())
        if (StringToHash(p.name) == hash) name = p.name;
    Debug::LogWarning("Parameter '" + name + "' does not exist.");
  }
  return -1;
}

namespace {
// The warning names the parameter as given.
void Missing(const std::string& name) { Debug::LogWarning("Parameter '" + name + "' does not exist."); }
}  // namespace

// Forms the whole body of the by-name setters: it expects a variable called name and returns from
// the enclosing function. The lookup here is silent, so a missing parameter is reported once, by
// the name given, and the by-hash overload is not reached.
#define GC_PARAM_BY_NAME(call, type)                                                   \
  if (ParamIndex(StringToHash(name), AnimatorControllerParameterType::type, false) < 0) { \
    Missing(name);                                                                      \
    return;                                                                             \
  }                                                                                     \
  call

void Animator::SetTrigger(int hash) {
  const int i = ParamIndex(hash, AnimatorControllerParameterType::Trigger, true);
  // The flag stays set until a transition that tests it fires or ResetTrigger clears it.
  if (i >= 0) params_[static_cast<size_t>(i)].b = true;
}
void Animator::SetTrigger(const std::string& name) { GC_PARAM_BY_NAME(SetTrigger(StringToHash(name)), Trigger); }
void Animator::ResetTrigger(int hash) {
  const int i = ParamIndex(hash, AnimatorControllerParameterType::Trigger, true);
  if (i >= 0) params_[static_cast<size_t>(i)].b = false;
}
void Animator::ResetTrigger(const std::string& name) { GC_PARAM_BY_NAME(ResetTrigger(StringToHash(name)), Trigger); }
void Animator::SetBool(int hash, bool v) {
  const int i = ParamIndex(hash, AnimatorControllerParameterType::Bool, true);
  if (i >= 0) params_[static_cast<size_t>(i)].b = v;
}
void Animator::SetBool(const std::string& name, bool v) { GC_PARAM_BY_NAME(SetBool(StringToHash(name), v), Bool); }
void Animator::SetInteger(int hash, int v) {
  const int i = ParamIndex(hash, AnimatorControllerParameterType::Int, true);
  if (i >= 0) params_[static_cast<size_t>(i)].i = v;
}
void Animator::SetInteger(const std::string& name, int v) { GC_PARAM_BY_NAME(SetInteger(StringToHash(name), v), Int); }
void Animator::SetFloat(int hash, float v) {
  const int i = ParamIndex(hash, AnimatorControllerParameterType::Float, true);
  if (i >= 0) params_[static_cast<size_t>(i)].f = v;
}
void Animator::SetFloat(const std::string& name, float v) { GC_PARAM_BY_NAME(SetFloat(StringToHash(name), v), Float); }
#undef GC_PARAM_BY_NAME

bool Animator::GetBool(const std::string& name) const {
  const int i = ParamIndex(StringToHash(name), AnimatorControllerParameterType::Bool, false);
  // The getters log nothing: a missing parameter or one of another type reads as false or zero.
  return i >= 0 && params_[static_cast<size_t>(i)].b;
}
int Animator::GetInteger(const std::string& name) const {
  const int i = ParamIndex(StringToHash(name), AnimatorControllerParameterType::Int, false);
  return i >= 0 ? params_[static_cast<size_t>(i)].i : 0;
}
float Animator::GetFloat(const std::string& name) const {
  const int i = ParamIndex(StringToHash(name), AnimatorControllerParameterType::Float, false);
  return i >= 0 ? params_[static_cast<size_t>(i)].f : 0.0f;
}
bool Animator::GetTriggerSet(const std::string& name) const {
  const int i = ParamIndex(StringToHash(name), AnimatorControllerParameterType::Trigger, false);
  // Reading a trigger here does not consume it.
  return i >= 0 && params_[static_cast<size_t>(i)].b;
}

// Every condition must hold, and an empty list counts as holding; Step deals with transitions that
// have neither conditions nor an exit time.
bool Animator::ConditionsHold(const AnimatorController::Transition& t) const {
  const auto& ps = controller_->parameters();
  for (auto& c : t.conditions) {
    size_t i = 0;
    while (i < ps.size() && ps[i].name != c.parameter) ++i;
    if (i >= ps.size()) return false;
    const ParamValue& v = params_[i];
    // Brings the value to a float so the numeric modes share one comparison, with flags read as 1
    // or 0. Greater and Less are strict, so 5 is not greater than a threshold of 5.
    const float value = ps[i].type == AnimatorControllerParameterType::Float ? v.f
                        : ps[i].type == AnimatorControllerParameterType::Int ? static_cast<float>(v.i)
                                                                             : (v.b ? 1.0f : 0.0f);
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
      case AnimatorConditionMode::Greater: ok = value > c.threshold; break;
      case AnimatorConditionMode::Less: ok = value < c.threshold; break;
      case AnimatorConditionMode::Equals: ok = value == c.threshold; break;
      case AnimatorConditionMode::NotEqual: ok = value != c.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Advances by hand, without Tick's checks on the scene, the active state or the starting frame.
// Negative seconds are ignored, but a negative speed still gives Step a negative time.
void Animator::Update(float seconds) {
  CheckAlive();
  if (std::isnan(seconds) || seconds < 0.0f || !controller_) return;
  Step(seconds * (std::isnan(speed) ? 0.0f : speed));
}

void Animator::Step(float dt) {
  const auto& layers = controller_->layers();
  // Bounded by both lists, so a layer added to the controller after assignment is left out until
  // it is assigned again.
  for (size_t li = 0; li < layers_.size() && li < layers.size(); ++li) {
    auto& ls = layers_[li];
    const auto& l = layers[li];
    if (ls.state < 0) continue;
    const auto& st = l.states[static_cast<size_t>(ls.state)];
    ls.time += dt * st.speed;
    // The absolute value makes fades run down when playing backwards too. The state's own speed
    // does not affect them.
    ls.fadeLeft = std::max(ls.fadeLeft - std::fabs(dt), 0.0f);
    const float len = st.clip ? st.clip->length() : 0.0f;
    // A state without a clip, or with one of length 0, counts as finished, so an exit time up to 1
    // is met at once.
    const float normalized = len > 0.0f ? ls.time / len : 1.0f;
    auto consider = [&](int from) {
      for (auto& t : l.transitions) {
        if (t.from != from) continue;
        if (t.from < 0 && t.to == ls.state) continue;  // any state never re-enters the current one
        // With a 2-second clip an exit time of 0.75 waits until 1.5 seconds. Transitions from any
        // state are not held back by it.
        if (t.from >= 0 && t.hasExitTime && normalized < t.exitTime) continue;
        if (t.conditions.empty() && !t.hasExitTime) continue;  // would fire every frame
        if (!ConditionsHold(t)) continue;
        // Triggers are cleared only when their transition fires; one whose other conditions fail
        // leaves them set. Parameters are shared by the layers, so a later layer in the same step
        // already sees the trigger as unset.
        for (auto& c : t.conditions) {
          for (size_t i = 0; i < controller_->parameters().size(); ++i) {
            const auto& p = controller_->parameters()[i];
            if (p.name == c.parameter && p.type == AnimatorControllerParameterType::Trigger) params_[i].b = false;
          }
        }
        ls.state = t.to;
        // The new state starts at 0, and time beyond the exit point is not carried over.
        ls.time = 0.0f;
        ls.fadeLeft = t.duration;
        return true;
      }
      return false;
    };
    // The current state's own transitions go before those from any state, and within each group
    // the order of adding decides. After one fires the layer is done, so a chain of transitions
    // takes one step per link.
    if (!consider(ls.state)) consider(-1);
  }
}

void Animator::Tick() {
  auto go = ownerUnchecked();
  if (!go || !go->isInScene() || !isActiveAndEnabled() || !controller_) return;
  // The frame in which the controller was assigned is skipped, so the starting state is first seen
  // at time 0.
  if (startFrame_ == Time::frameCount()) return;
  // Unscaled time ignores the time scale, so such an animator keeps running while scaled game time
  // is stopped.
  const float dt = updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  Step(dt * (std::isnan(speed) ? 0.0f : speed));
}

}  // namespace engine
