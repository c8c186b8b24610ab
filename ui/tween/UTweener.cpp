/*
 * Turns the AutoRun clock into changes of alpha, size, fill, position, rotation and scale. On
 * waking, a member fills in its missing targets and then calls WakeMember, which may start the run
 * at once. While running, the clock step yields a percent, ScalarValue or VectorValue turns it
 * into a value, and the member's setter writes that to the target. A group instead pushes its own
 * time and direction into its tweens and steps them itself.
 */
#include "ui/tween/UTweener.h"

#include <algorithm>
#include <cstring>

#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/RectTransform.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Log.h"

// ---- UTweener ------------------------------------------------------------------------------

void UTweener::Play(bool reset) {
  if (reset) ResetToBeginning();
  AutoRun::Play();
}

void UTweener::PlayForward() {
  // Set before Play, because a member's Play may reset to the beginning, and a position picks its
  // beginning by m_reverse.
  m_reverse = false;
  m_bBackward = false;
  Play();
}

void UTweener::PlayBackward() {
  // AutoRun::Play clears m_bBackward again, so m_reverse alone carries the direction into the run.
  // Were both still set, IsInverse would be false and the run would go forward.
  m_reverse = true;
  m_bBackward = true;
  Play();
}

float UTweener::ScalarValue(float from, float to, float percent) const {
  float a, b;
  Ends(from, to, a, b);
  // From 0 to 100 while inverse, a is 100 and b is 0, so a percent of 0.25 gives 75.
  const float p = std::clamp(percent, 0.0f, 1.0f);
  return a + (b - a) * p;
}

engine::Vector3 UTweener::VectorValue(const engine::Vector3& from, const engine::Vector3& to, float percent) const {
  engine::Vector3 a, b;
  Ends(from, to, a, b);
  // Compared bit for bit: equal bits give the same step (signed zeros and NaNs included).
  if (!stepSet_ || std::memcmp(&a, &stepFrom_, sizeof a) != 0 || std::memcmp(&b, &stepTo_, sizeof b) != 0) {
    const engine::Vector3 d = b - a;
    step_ = d.normalized() * d.magnitude();
    stepFrom_ = a;
    stepTo_ = b;
    stepSet_ = true;
  }
  // Percent is not clamped here: from (0,0,0) to (3,0,4), 0.5 gives (1.5,0,2) and 1.2 goes past
  // the end.
  return a + step_ * percent;
}

engine::Transform* UTweener::TargetOf(const engine::Handle<engine::Transform>& target) const {
  const auto& weak = target.weak();
  // Neither ordered before the other means both share one control block, which holds even after
  // expiry. Two empty references match as well, so the raw pointer is tested too.
  const bool same = !weak.owner_before(targetWeak_) && !targetWeak_.owner_before(weak);
  if (!same || !targetRaw_ || weak.expired()) {
    auto tf = target.lock();
    targetWeak_ = tf;
    targetRaw_ = tf.get();
    return targetRaw_;
  }
  // Others may still hold a transform that the engine has destroyed, so an unexpired reference is
  // not enough.
  return targetRaw_->destroyed() ? nullptr : targetRaw_;
}

void UTweener::WakeMember(bool addResetToEnd) {
  // This may call Play at once, so members fill in their targets before they call WakeMember.
  AutoRun::Awake();
  if (addResetToEnd) {
    // The tween is destroyed with its object, and onFinished with it; the raw this is safe.
    onFinished.Add([this] { ResetToEnd(); });
  }
}

std::shared_ptr<UTweener> UTweener::MaxTweener(const std::vector<std::shared_ptr<UTweener>>& tweeners) {
  std::shared_ptr<UTweener> best;
  float bestLen = 0;
  for (const auto& t : tweeners) {
    if (!t || t->destroyed()) continue;
    const float len = t->m_delay + t->m_duration;
    // Testing best first lets a tween of length 0 be chosen when nothing longer is found.
    if (!best || len > bestLen) {
      best = t;
      bestLen = len;
    }
  }
  return best;
}

void UTweener::PlayTweener(const std::vector<std::shared_ptr<UTweener>>& tweeners, bool resetToBeginning) {
  for (const auto& t : tweeners) {
    if (t && !t->destroyed()) t->Play(resetToBeginning);
  }
}

void UTweener::StopTweener(const std::vector<std::shared_ptr<UTweener>>& tweeners, bool resetToEnd) {
  (void)resetToEnd;  // every tween is reset to its end, whatever the flag says
  for (const auto& t : tweeners) {
    if (!t || t->destroyed()) continue;
    t->Stop();
    // Stop neither moves the value nor invokes onFinished, so the end value has to be written
    // here.
    t->ResetToEnd();
  }
}

// ---- UTweenAlpha -----------------------------------------------------------------------------

void UTweenAlpha::Awake() {
  auto go = gameObject();
  // Targets already listed are kept; otherwise they are gathered once, so children added later are
  // not picked up.
  if (m_graphics.empty()) {
    for (auto& g : go->GetComponentsInChildren<engine::Graphic>(false)) m_graphics.emplace_back(g);
  }
  if (m_sprites.empty()) {
    for (auto& s : go->GetComponentsInChildren<engine::SpriteRenderer>(false)) m_sprites.emplace_back(s);
  }
  WakeMember(true);
}

void UTweenAlpha::Play() {
  // Writes the start value before the clock runs, so it shows during the delay too. Play(false)
  // does not pass through here and leaves the alpha as it was.
  ResetToBeginning();
  UTweener::Play(false);
}

void UTweenAlpha::SetAlpha(float alpha) {
  for (const auto& h : m_graphics) {
    auto g = h.lock();
    if (!g) continue;
    auto owner = g->ownerUnchecked();
    // The name filter applies to graphics; the sprites below are not filtered.
    if (owner && std::find(filterNames.begin(), filterNames.end(), owner->name()) != filterNames.end()) continue;
    g->color = engine::Color(g->color.r, g->color.g, g->color.b, alpha);
  }
  for (const auto& h : m_sprites) {
    if (auto s = h.lock()) s->color = engine::Color(s->color.r, s->color.g, s->color.b, alpha);
  }
  // Records the alpha asked for, even when no target took it.
  m_alpha = alpha;
}

// ---- UTweenHight / UTweenWidth -----------------------------------------------------------------

void UTweenHight::Awake() {
  if (m_transform.empty()) m_transform = GetComponent<engine::RectTransform>();
  // No reset is added to onFinished, so the height from the last step stands when the run ends.
  WakeMember(false);
}

void UTweenHight::SetHight(float h) {
  // The current width is written back, so height and width tweens can share one rect.
  if (auto rt = m_transform.lock()) rt->setSizeDelta({rt->sizeDelta().x, h});
}

void UTweenWidth::Awake() {
  if (m_transform.empty()) m_transform = GetComponent<engine::RectTransform>();
  // As with the height, the last step's width stays after the run.
  WakeMember(false);
}

void UTweenWidth::SetWidth(float w) {
  if (auto rt = m_transform.lock()) rt->setSizeDelta({w, rt->sizeDelta().y});
}

// ---- UTweenImage -------------------------------------------------------------------------------

void UTweenImage::Awake() {
  if (image.empty()) image = GetComponent<engine::Image>();
  WakeMember(true);
}

void UTweenImage::SetValue(float v) {
  if (auto img = image.lock()) img->setFillAmount(v);
}

// ---- UTweenPosition ------------------------------------------------------------------------------

void UTweenPosition::Awake() {
  if (m_transform.empty()) m_transform = transform();
  WakeMember(true);
}

void UTweenPosition::Update() { TickAs(*this, FrameTime()); }

void UTweenPosition::Play() {
  ResetToBeginning();
  UTweener::Play(false);
}

void UTweenPosition::OnUpdate(float percent) {
  engine::Vector3 v = VectorValue(from, to, percent);
  // Either end may be the larger, hence min and max. From x = 10 to x = 0, a curve value of 1.1
  // gives -1, which is held at 0.
  v.x = std::clamp(v.x, std::min(from.x, to.x), std::max(from.x, to.x));
  v.y = std::clamp(v.y, std::min(from.y, to.y), std::max(from.y, to.y));
  v.z = std::clamp(v.z, std::min(from.z, to.z), std::max(from.z, to.z));
  SetPosition(v);
}

void UTweenPosition::SetPosition(const engine::Vector3& v) {
  auto* tf = TargetOf(m_transform);
  if (!tf) return;
  if (m_local) {
    tf->setLocalPosition(v);
  } else {
    tf->setPosition(v);
  }
}

// ---- UTweenRotation ------------------------------------------------------------------------------

void UTweenRotation::Awake() {
  if (m_transform.empty()) m_transform = transform();
  WakeMember(true);
}

void UTweenRotation::Update() { TickAs(*this, FrameTime()); }

void UTweenRotation::Play() {
  ResetToBeginning();
  UTweener::Play(false);
}

void UTweenRotation::OnPlayEnd() {
  onFinished.Invoke();
  // Runs after the callbacks, so the object ends at `to` even if one of them turned it.
  ResetToEnd();
}

void UTweenRotation::SetRotation(const engine::Vector3& euler) {
  auto* tf = TargetOf(m_transform);
  if (!tf) return;
  if (m_local) {
    // The angles are interpolated before this conversion, so a tween from 0 to 720 makes two full
    // turns instead of none.
    tf->setLocalRotation(engine::Quaternion::Euler(euler));
  } else {
    tf->setRotation(engine::Quaternion::Euler(euler));
  }
}

// ---- UTweenScale ---------------------------------------------------------------------------------

void UTweenScale::Awake() {
  if (m_transform.empty()) m_transform = transform();
  WakeMember(true);
}

void UTweenScale::Play() {
  // The starting scale is applied before any delay has passed.
  ResetToBeginning();
  UTweener::Play(false);
}

void UTweenScale::SetScale(const engine::Vector3& v) {
  if (auto* tf = TargetOf(m_transform)) tf->setLocalScale(v);
}

void UTweenScale::Update() { TickAs(*this, FrameTime()); }

// ---- UTweenGroup ---------------------------------------------------------------------------------

void UTweenGroup::Awake() {
  WakeMember(false);
  // The group starts on waking, whatever m_playMoment says.
  UTweener::Play(false);
}

void UTweenGroup::OnUpdate(float percent) {
  (void)percent;
  // A copy: a member's step may change the list (a finished callback removing a tween).
  const auto list = TweenrList;
  for (const auto& h : list) {
    auto t = h.lock();
    if (!t) continue;
    auto owner = t->ownerUnchecked();
    if (!owner || !owner->activeInHierarchy()) continue;
    // The member still subtracts its own delay and divides by its own duration: at group time 1.5,
    // a delay of 0.5 and a duration of 2 give percent 0.5.
    t->SetTime(m_time);
    t->SetBackward(m_bBackward);
    // The qualified call runs the shared step, which still reaches the member's own
    // OnUpdate(percent) virtually. No Tick is involved, so the member's time does not advance and
    // its PlayEnd is not triggered from here.
    t->UTweener::OnUpdate();
  }
}

void UTweenGroup::AddTweener(const std::shared_ptr<UTweener>& t) {
  if (t) TweenrList.emplace_back(t);
}

void UTweenGroup::Remove(const std::shared_ptr<UTweener>& t) {
  // AddTweener accepts duplicates, and this erases every entry equal to t.
  std::erase_if(TweenrList, [&](const engine::Handle<UTweener>& h) { return h == engine::Handle<UTweener>(t); });
}
