#pragma once
// The virtual camera system: virtual cameras describe where a camera should be, a brain on
// a real camera follows the live one. The live camera is the enabled virtual camera on an
// active object with the highest priority (the most recently enabled among equals). When
// it changes, the brain blends from where it stood to the new camera over its default blend
// time in game time (Cut or a time of 0 switches at once). The brain runs in LateUpdate.
//
// A virtual camera with a Follow target and a body component (CinemachineTransposer)
// places itself at the target plus the body's follow offset; with a LookAt target it turns
// to face it.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Transform.h"

namespace engine {

class CinemachineCore {
 public:
  enum class Stage : int { Body = 0, Aim = 1, Noise = 2, Finalize = 3 };
};

// A stage component of a virtual camera, on the camera's own object.
class CinemachineComponentBase : public MonoBehaviour {
 public:
  std::string typeName() const override { return "CinemachineComponentBase"; }
  virtual CinemachineCore::Stage stage() const = 0;
};

class CinemachineTransposer : public CinemachineComponentBase {
 public:
  std::string typeName() const override { return "CinemachineTransposer"; }
  CinemachineCore::Stage stage() const override { return CinemachineCore::Stage::Body; }
  Vector3 m_FollowOffset{0, 0, -10};
};

class CinemachineVirtualCamera : public MonoBehaviour {
 public:
  std::string typeName() const override { return "CinemachineVirtualCamera"; }
  int Priority = 10;
  Handle<Transform> Follow;
  Handle<Transform> LookAt;
  float fieldOfView = 60.0f;
  float orthographicSize = 5.0f;

  // The stage component on this object, or null.
  std::shared_ptr<CinemachineComponentBase> GetCinemachineComponent(CinemachineCore::Stage stage) const;
  // Where the camera stands this frame (after follow and look-at).
  Vector3 position() const;
  Quaternion rotation() const;
  // Live virtual cameras (enabled, on active objects), by priority then recency.
  static std::vector<std::shared_ptr<CinemachineVirtualCamera>> Live();
  uint64_t activationStamp() const { return stamp_; }

  void OnEnable() override;

 protected:
  void OnAttached() override;

 private:
  uint64_t stamp_ = 0;
};

struct CinemachineBlendDefinition {
  enum class Style : int { Cut = 0, EaseInOut = 1, EaseIn = 2, EaseOut = 3, HardIn = 4, HardOut = 5, Linear = 6 };
  Style m_Style = Style::EaseInOut;
  float m_Time = 2.0f;
  CinemachineBlendDefinition() = default;
  CinemachineBlendDefinition(Style s, float t) : m_Style(s), m_Time(t) {}
  // Blend weight for a linear progress 0..1.
  float Weight(float progress) const;
};

class CinemachineBrain : public MonoBehaviour {
 public:
  std::string typeName() const override { return "CinemachineBrain"; }
  CinemachineBlendDefinition m_DefaultBlend;
  // Null when no virtual camera is live.
  std::shared_ptr<CinemachineVirtualCamera> ActiveVirtualCamera() const { return active_.lock(); }
  bool IsBlending() const { return blendLeft_ > 0.0f; }
  void LateUpdate() override;

 private:
  Handle<CinemachineVirtualCamera> active_;
  Vector3 fromPos_;
  Quaternion fromRot_;
  float blendLeft_ = 0.0f;
  float blendTime_ = 0.0f;
  bool hadCamera_ = false;  // the first live camera is taken at once
};

}  // namespace engine
