/*
 * Chooses the top enabled virtual camera in each LateUpdate and moves the brain's transform to it,
 * or part of the way there. Cameras join one shared weak list when attached, and each enable takes
 * a fresh stamp that ranks equal priorities. The target pose is read anew every frame while the
 * start pose stays fixed, so a blend ends where a moving camera stands at that time.
 */
#include "engine/render/VirtualCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/runtime/Time.h"

namespace engine {

namespace {
uint64_t NextStamp() {
  static uint64_t n = 0;
  return ++n;
}
std::vector<std::weak_ptr<CinemachineVirtualCamera>>& AllCameras() {
  static std::vector<std::weak_ptr<CinemachineVirtualCamera>> all;
  return all;
}
}  // namespace

void CinemachineVirtualCamera::OnAttached() {
  MonoBehaviour::OnAttached();
  auto& all = AllCameras();
  // Dead entries are dropped here because Live() only skips them; without this the list would grow
  // with each camera made.
  std::erase_if(all, [](const auto& w) {
    auto p = w.lock();
    return !p || p->destroyed();
  });
  all.push_back(std::static_pointer_cast<CinemachineVirtualCamera>(shared_from_this()));
}

void CinemachineVirtualCamera::OnEnable() { stamp_ = NextStamp(); }

std::shared_ptr<CinemachineComponentBase> CinemachineVirtualCamera::GetCinemachineComponent(
    CinemachineCore::Stage stage) const {
  for (auto& c : gameObject()->GetComponents<CinemachineComponentBase>())
    if (c->stage() == stage) return c;
  return nullptr;
}

Vector3 CinemachineVirtualCamera::position() const {
  if (auto f = Follow.lock()) {
    if (auto body = std::dynamic_pointer_cast<CinemachineTransposer>(GetCinemachineComponent(CinemachineCore::Stage::Body)))
      return f->position() + body->m_FollowOffset;
  }
  return transform()->position();
}

Quaternion CinemachineVirtualCamera::rotation() const {
  if (auto t = LookAt.lock()) {
    // position() already includes the follow offset, so the camera aims from its followed place.
    // When it coincides with the target there is no direction, and the transform's own rotation is
    // used.
    const Vector3 d = t->position() - position();
    if (d.sqrMagnitude() > 1e-12f) return Quaternion::LookRotation(d, Vector3::up());
  }
  return transform()->rotation();
}

std::vector<std::shared_ptr<CinemachineVirtualCamera>> CinemachineVirtualCamera::Live() {
  std::vector<std::shared_ptr<CinemachineVirtualCamera>> out;
  for (auto& w : AllCameras()) {
    auto p = w.lock();
    if (p && !p->destroyed() && p->isActiveAndEnabled()) out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a->Priority != b->Priority) return a->Priority > b->Priority;
    return a->activationStamp() > b->activationStamp();
  });
  return out;
}

float CinemachineBlendDefinition::Weight(float p) const {
  p = std::clamp(p, 0.0f, 1.0f);
  switch (m_Style) {
    case Style::Cut:
      return 1.0f;
    case Style::Linear:
      return p;
    case Style::EaseIn:
    case Style::HardIn:
      return p * p;
    case Style::EaseOut:
    case Style::HardOut:
      // At p = 0.25 this gives 1 - 0.5625 = 0.4375, against 0.0625 for EaseIn.
      return 1.0f - (1.0f - p) * (1.0f - p);
    case Style::EaseInOut:
    default:
      return p * p * (3.0f - 2.0f * p);
  }
}

void CinemachineBrain::LateUpdate() {
  auto live = CinemachineVirtualCamera::Live();
  auto top = live.empty() ? nullptr : live.front();
  auto tr = transform();
  if (!top) {
    // hadCamera_ stays set, so a camera that goes live later is blended to rather than taken at
    // once.
    active_ = nullptr;
    blendLeft_ = 0.0f;
    return;
  }
  if (active_.lock() != top) {
    const bool first = !hadCamera_;
    hadCamera_ = true;
    active_ = top;
    const bool cut = first || m_DefaultBlend.m_Style == CinemachineBlendDefinition::Style::Cut ||
                     !(m_DefaultBlend.m_Time > 0.0f);
    // Starting from the brain's own pose means a change in mid-blend goes on from there without a
    // jump.
    fromPos_ = tr->position();
    fromRot_ = tr->rotation();
    blendTime_ = cut ? 0.0f : m_DefaultBlend.m_Time;
    // No frame time is taken off yet, so the first blend frame has progress 0 and stays at the
    // start pose.
    blendLeft_ = blendTime_;
  } else if (blendLeft_ > 0.0f) {
    blendLeft_ = std::max(blendLeft_ - Time::deltaTime(), 0.0f);
  }
  const Vector3 toPos = top->position();
  const Quaternion toRot = top->rotation();
  if (blendLeft_ <= 0.0f) {
    tr->SetPositionAndRotation(toPos, toRot);
    return;
  }
  // blendTime_ can't be 0 here: blendLeft_ starts equal to it and only falls. With 0.75 s left of
  // 1 s, the progress is 0.25.
  const float w = m_DefaultBlend.Weight(1.0f - blendLeft_ / blendTime_);
  tr->SetPositionAndRotation(Vector3::LerpUnclamped(fromPos_, toPos, w), Quaternion::Slerp(fromRot_, toRot, w));
}

}  // namespace engine
