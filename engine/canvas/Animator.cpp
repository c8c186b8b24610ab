/*
 * Holds an animator's named parameters, known clip lengths and the current state of each layer.
 * State changes come only from SetCurrentState and CrossFade; setting a parameter does not cause
 * one here. Update feeds the frame time to Advance, which moves normalized time in layers whose
 * state has a known clip length.
 */
#include "engine/canvas/Animator.h"

#include <cmath>

#include "engine/runtime/Time.h"
#include "engine/value/ScriptError.h"

namespace engine {

void Animator::SetTrigger(const std::string& name) {
  // The first use of a name creates the parameter, and later use under another kind changes its
  // type.
  auto& p = params_[name];
  p.type = ParameterType::Trigger;
  p.b = true;
}

void Animator::ResetTrigger(const std::string& name) {
  auto& p = params_[name];
  p.type = ParameterType::Trigger;
  p.b = false;
}

bool Animator::IsTriggerSet(const std::string& name) const {
  auto it = params_.find(name);
  return it != params_.end() && it->second.type == ParameterType::Trigger && it->second.b;
}

bool Animator::ConsumeTrigger(const std::string& name) {
  if (!IsTriggerSet(name)) return false;
  // Clearing the flag lets one SetTrigger be consumed only once.
  params_[name].b = false;
  return true;
}

void Animator::SetBool(const std::string& name, bool v) {
  auto& p = params_[name];
  p.type = ParameterType::Bool;
  p.b = v;
}

bool Animator::GetBool(const std::string& name) const {
  auto it = params_.find(name);
  // The type is not checked, so a trigger that is set reads as true here too.
  return it != params_.end() && it->second.b;
}

void Animator::SetInteger(const std::string& name, int v) {
  auto& p = params_[name];
  p.type = ParameterType::Int;
  p.i = v;
}

int Animator::GetInteger(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? 0 : it->second.i;
}

void Animator::SetFloat(const std::string& name, float v) {
  auto& p = params_[name];
  p.type = ParameterType::Float;
  p.f = v;
}

float Animator::GetFloat(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? 0.0f : it->second.f;
}

void Animator::AddClip(const std::string& name, float length) {
  // Written as a negation so that NaN is refused along with negative lengths.
  if (!(length >= 0)) errors::Argument("clip length must be a number >= 0");
  clips_[name] = length;
  // Layers already in this state take the new length at once and keep their normalized time.
  for (auto& l : layers_)
    if (l.state.name == name) l.state.length = length;
}

float Animator::GetClipLength(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? -1.0f : it->second;
}

void Animator::SetLayerCount(int count) {
  if (count < 1) errors::ArgumentOutOfRange("count");
  // Only grows: asking for fewer layers than exist changes nothing.
  if (static_cast<size_t>(count) > layers_.size()) layers_.resize(static_cast<size_t>(count));
}

Animator::Layer& Animator::LayerAt(int layer) {
  if (layer < 0 || layer >= layerCount()) errors::ArgumentOutOfRange("layerIndex");
  return layers_[static_cast<size_t>(layer)];
}

const Animator::Layer& Animator::LayerAt(int layer) const {
  if (layer < 0 || layer >= layerCount()) errors::ArgumentOutOfRange("layerIndex");
  return layers_[static_cast<size_t>(layer)];
}

const Animator::StateInfo& Animator::GetCurrentAnimatorStateInfo(int layer) const { return LayerAt(layer).state; }

void Animator::SetCurrentState(const std::string& state, int layer, float normalizedTime) {
  auto& l = LayerAt(layer);
  l.state.name = state;
  const float len = GetClipLength(state);
  // An unknown clip reports -1, stored as 0, and Advance then leaves that layer's time alone.
  l.state.length = len > 0 ? len : 0;
  l.state.normalizedTime = std::isfinite(normalizedTime) ? normalizedTime : 0;
}

void Animator::CrossFade(const std::string& state, float normalizedDuration, int layer) {
  SetCurrentState(state, layer, 0);
  // The state has already switched at this point; the transition is only a record for
  // lastTransition to return.
  LayerAt(layer).transition = {state, normalizedDuration > 0 ? normalizedDuration : 0};
}

const Animator::Transition& Animator::lastTransition(int layer) const { return LayerAt(layer).transition; }

void Animator::Advance(float dt) {
  if (!(dt > 0)) return;
  // With dt 0.5, speed 1 and length 2, the time grows by 0.25. It is not wrapped, so it can pass
  // 1.
  for (auto& l : layers_)
    if (l.state.length > 0) l.state.normalizedTime += dt * speed / l.state.length;
}

void Animator::Update() { Advance(Time::deltaTime()); }

}  // namespace engine
