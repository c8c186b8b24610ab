#pragma once
// The tween family on the AutoRun clock. Each step takes percent = (time - delay) / duration
// (through `curve` when it has keys) and hands it to the member, which moves its value from
// `from` to `to` (swapped while IsInverse). The scalar members (alpha, height, width, image
// fill) limit percent to 0..1; the vector members (position, rotation, scale) do not, so a
// curve may overshoot, except that a position stays inside the box its from and to span.
// Targets that the engine destroyed are skipped.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Object.h"
#include "engine/render/Multicast.h"
#include "ui/tween/AnimationCurve.h"
#include "ui/tween/AutoRun.h"

namespace engine {
class Graphic;
class Image;
class RectTransform;
class SpriteRenderer;
class Transform;
}  // namespace engine

class UTweener : public AutoRun {
 public:
  std::string typeName() const override { return "UTweener"; }

  std::shared_ptr<AnimationCurve> curve;
  engine::Multicast<> onFinished;
  int curveKeysLen = -1;

  void Play() override { Play(false); }
  virtual void Play(bool reset);
  virtual void PlayForward();
  virtual void PlayBackward();
  void OnUpdate() override { StepAs(*this); }
  virtual void OnUpdate(float percent) { (void)percent; }
  virtual void ResetToBeginning() {}
  virtual void ResetToEnd() {}
  void OnPlayEnd() override { onFinished.Invoke(); }

  float GetTime() const { return m_time; }
  void SetTime(float t) { m_time = t; }
  bool GetBackward() const { return m_bBackward; }
  void SetBackward(bool b) { m_bBackward = b; }

  // The tween whose delay + duration is largest (the first of equals); null for none.
  static std::shared_ptr<UTweener> MaxTweener(const std::vector<std::shared_ptr<UTweener>>& tweeners);
  static void PlayTweener(const std::vector<std::shared_ptr<UTweener>>& tweeners, bool resetToBeginning);
  // Stop, then ResetToEnd, on each; the flag is not consulted.
  static void StopTweener(const std::vector<std::shared_ptr<UTweener>>& tweeners, bool resetToEnd);

 protected:
  // The tween step for a class known at compile time (see AutoRun::TickAs): a final member
  // gets its OnUpdate(percent) and setter called directly.
  template <class Self>
  static void StepAs(Self& self);
  // The member's lerp ends, swapped while IsInverse.
  template <class T>
  void Ends(const T& from, const T& to, T& a, T& b) const {
    a = IsInverse() ? to : from;
    b = IsInverse() ? from : to;
  }
  float ScalarValue(float from, float to, float percent) const;
  engine::Vector3 VectorValue(const engine::Vector3& from, const engine::Vector3& to, float percent) const;
  // Wake rule of the members: AutoRun's, then ResetToEnd added to onFinished when asked.
  void WakeMember(bool addResetToEnd);
  // The live transform a target handle names, without taking a reference each frame: the
  // pointer is looked up once and reused while the handle names the same, live transform.
  engine::Transform* TargetOf(const engine::Handle<engine::Transform>& target) const;

 private:
  // VectorValue's step unit(b - a) * |b - a| for the last ends, so that frames whose ends did
  // not change take no square root or division (the same value, bit for bit).
  mutable engine::Vector3 stepFrom_, stepTo_, step_;
  mutable bool stepSet_ = false;
  // TargetOf's last look-up; the weak reference keeps the control block, so a match on it
  // cannot be a new object at a reused address.
  mutable std::weak_ptr<engine::Transform> targetWeak_;
  mutable engine::Transform* targetRaw_ = nullptr;
};

class UTweenAlpha : public UTweener {
 public:
  std::string typeName() const override { return "UTweenAlpha"; }
  float from = 1, to = 1;
  std::vector<engine::Handle<engine::Graphic>> m_graphics;
  std::vector<engine::Handle<engine::SpriteRenderer>> m_sprites;
  float m_alpha = 1;
  std::vector<std::string> filterNames;

  void Awake() override;
  void Play() override;
  using UTweener::Play;
  using UTweener::OnUpdate;
  void OnUpdate(float percent) override { SetAlpha(ScalarValue(from, to, percent)); }
  void ResetToBeginning() override { SetAlpha(from); }
  void ResetToEnd() override { SetAlpha(to); }
  virtual void SetAlpha(float alpha);
  float GetAlpha() const { return m_alpha; }
};

class UTweenHight : public UTweener {
 public:
  enum class DirectionStyle : int { TopToBottom = 0, BottomToTop = 1, SideToMiddle = 2 };
  std::string typeName() const override { return "UTweenHight"; }
  float from = 0, to = 0;
  engine::Handle<engine::RectTransform> m_transform;
  DirectionStyle m_sdirecttiontyle = DirectionStyle::TopToBottom;

  void Awake() override;
  void OnPlayStart() override { ResetToBeginning(); }
  using UTweener::OnUpdate;
  void OnUpdate(float percent) override { SetHight(ScalarValue(from, to, percent)); }
  void ResetToBeginning() override { SetHight(from); }
  void ResetToEnd() override { SetHight(to); }
  virtual void SetHight(float h);
};

class UTweenWidth : public UTweener {
 public:
  enum class DirectionStyle : int { RightToLeft = 0, LeftToRight = 1, SideToMiddle = 2 };
  std::string typeName() const override { return "UTweenWidth"; }
  float from = 0, to = 0;
  engine::Handle<engine::RectTransform> m_transform;
  DirectionStyle m_sdirecttiontyle = DirectionStyle::RightToLeft;

  void Awake() override;
  void OnPlayStart() override { ResetToBeginning(); }
  using UTweener::OnUpdate;
  void OnUpdate(float percent) override { SetWidth(ScalarValue(from, to, percent)); }
  void ResetToBeginning() override { SetWidth(from); }
  void ResetToEnd() override { SetWidth(to); }
  virtual void SetWidth(float w);
};

class UTweenImage : public UTweener {
 public:
  std::string typeName() const override { return "UTweenImage"; }
  float from = 1, to = 1;
  engine::Handle<engine::Image> image;

  void Awake() override;
  void OnPlayStart() override { ResetToBeginning(); }
  using UTweener::OnUpdate;
  void OnUpdate(float percent) override { SetValue(ScalarValue(from, to, percent)); }
  void ResetToBeginning() override { SetValue(from); }
  void ResetToEnd() override { SetValue(to); }
  virtual void SetValue(float v);
};

class UTweenPosition final : public UTweener {
 public:
  std::string typeName() const override { return "UTweenPosition"; }
  engine::Vector3 from, to;
  engine::Handle<engine::Transform> m_transform;
  bool m_local = false;

  void Awake() override;
  void Play() override;
  using UTweener::Play;
  void OnPlayStart() override { ResetToBeginning(); }
  void Update() override;
  void OnUpdate() override { StepAs(*this); }
  void OnUpdate(float percent) override;
  void ResetToBeginning() override { SetPosition(m_reverse ? to : from); }
  void ResetToEnd() override { SetPosition(m_reverse ? from : to); }
  void ResetPosition(bool isFrom) { SetPosition(isFrom ? from : to); }
  virtual void SetPosition(const engine::Vector3& v);
};

class UTweenRotation final : public UTweener {
 public:
  std::string typeName() const override { return "UTweenRotation"; }
  engine::Vector3 from, to;
  engine::Handle<engine::Transform> m_transform;
  bool m_local = false;

  void Awake() override;
  void Play() override;
  using UTweener::Play;
  void Update() override;
  void OnUpdate() override { StepAs(*this); }
  void OnUpdate(float percent) override { SetRotation(VectorValue(from, to, percent)); }
  void ResetToBeginning() override { SetRotation(from); }
  void ResetToEnd() override { SetRotation(to); }
  void OnPlayEnd() override;
  virtual void SetRotation(const engine::Vector3& euler);
};

class UTweenScale final : public UTweener {
 public:
  std::string typeName() const override { return "UTweenScale"; }
  engine::Vector3 from{1, 1, 1}, to{1, 1, 1};
  engine::Handle<engine::Transform> m_transform;
  float extraDelay = 0;

  void Awake() override;
  void Play() override;
  using UTweener::Play;
  void Update() override;
  void OnUpdate() override { StepAs(*this); }
  void OnUpdate(float percent) override { SetScale(VectorValue(from, to, percent)); }
  void ResetToBeginning() override { SetScale(from); }
  void ResetToEnd() override { SetScale(to); }
  virtual void SetScale(const engine::Vector3& v);
};

// Drives its tweens from its own clock: every tween whose object is active gets the group's
// time and direction, then computes its own value (its own clock is not advanced by this).
class UTweenGroup : public UTweener {
 public:
  std::string typeName() const override { return "UTweenGroup"; }
  std::vector<engine::Handle<UTweener>> TweenrList;

  void Awake() override;
  using UTweener::OnUpdate;
  void OnUpdate(float percent) override;
  void AddTweener(const std::shared_ptr<UTweener>& t);
  void Remove(const std::shared_ptr<UTweener>& t);
  void ClearAll() { TweenrList.clear(); }
};

// ---- templates -----------------------------------------------------------------------------

template <class Self>
void UTweener::StepAs(Self& self) {
  static_assert(std::is_base_of_v<UTweener, Self>);
  if (self.curveKeysLen == -1) self.curveKeysLen = self.curve ? self.curve->length() : 0;
  if (self.m_time < self.m_delay) return;
  // A duration of 0 or less (the templates must not carry one) counts as already at the end.
  float percent = self.m_duration > 0 ? (self.m_time - self.m_delay) / self.m_duration : 1.0f;
  if (self.curveKeysLen > 0 && self.curve) percent = self.curve->Evaluate(percent);
  self.OnUpdate(percent);
}
