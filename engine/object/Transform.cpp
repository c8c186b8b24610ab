/*
 * Places a GameObject in a tree and converts its position, rotation and scale between parent space
 * and world space. Only local values are stored: world reads walk up through parent_ and combine
 * what they find, and world writes are turned back into a local value through the parent's
 * placement. Two links have to agree, the parent's children_ list that owns the child GameObjects
 * and the child's weak parent_ that points back. SetParent changes both together with World's root
 * lists, and DetachChildren relies on it.
 */
#include "engine/object/Transform.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"

namespace engine {

namespace {
// Divides one scale component by the parent's, giving a back unchanged when b is practically zero.
// A world scale of 2 under a parent scale of 4 gives 0.5; under a parent scale of 0 it gives 2
// instead of infinity.
float SafeDiv(float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; }
}  // namespace

std::shared_ptr<Transform> Transform::parent() const {
  CheckAlive();
  auto p = parent_.lock();
  return p ? p->transform_ : nullptr;
}

std::shared_ptr<Transform> Transform::root() const {
  CheckAlive();
  auto self = std::static_pointer_cast<Transform>(const_cast<Transform*>(this)->shared_from_this());
  for (auto p = self->parent_.lock(); p; p = p->transform_->parent_.lock()) self = p->transform_;
  return self;
}

bool Transform::IsChildOf(const std::shared_ptr<Transform>& p) const {
  CheckAlive();
  if (!p) return false;
  if (p.get() == this) return true;
  for (auto cur = parent_.lock(); cur; cur = cur->transform_->parent_.lock()) {
    if (cur->transform_.get() == p.get()) return true;
  }
  return false;
}

// The checks come before the first change, so a refused move leaves the tree as it was. Setting
// the parent it already has returns early and does not move the object to the end of its siblings.
void Transform::SetParent(const std::shared_ptr<Transform>& p, bool worldPositionStays) {
  CheckAlive();
  if (p) p->CheckAlive();
  auto go = gameObject();
  auto oldParent = parent_.lock();
  std::shared_ptr<GameObject> newParent = p ? p->gameObject() : nullptr;
  if (oldParent == newParent) return;
  // IsChildOf is true for the transform itself too, so this one test refuses both self-parenting
  // and a loop, which would make the upward walks endless.
  if (p && p->IsChildOf(std::static_pointer_cast<Transform>(shared_from_this()))) {
    errors::Argument("Cannot make '" + go->name() + "' a child of itself or of one of its descendants");
  }
  // The world placement to keep, measured only when it is kept.
  Vector3 worldPos, worldScale;
  Quaternion worldRot;
  if (worldPositionStays) {
    worldPos = position();
    worldRot = rotation();
    worldScale = lossyScale();
  }
  // Read before the links change, because it decides below which root list an object without a
  // parent joins.
  const bool wasInScene = go->inScene_;

  auto& world = World::Instance();
  world.NoteReparent();
  if (oldParent) {
    // The local go keeps the object alive here, since this list may hold its last owning
    // reference.
    std::erase_if(oldParent->transform_->kids(), [&](const auto& c) { return c.get() == go.get(); });
  } else {
    // An object without a parent may stand in either root list, so it is taken out of both.
    world.RemoveRoot(go.get());
    world.RemoveTemplateRoot(go.get());
  }
  if (newParent) {
    newParent->transform_->children_.push_back(go);
    parent_ = newParent;
    go->keep_ = false;
  } else {
    parent_.reset();
    // Leaving a scene parent makes a scene root; leaving a template parent a template root.
    if (wasInScene) {
      world.AddRoot(go);
    } else {
      world.AddTemplateRoot(go);
    }
  }
  // Runs after parent_ is switched, because the setters convert through the current parent. The
  // scale is divided per axis by the new parent's lossy scale: 6 under a parent of 3 is stored as
  // 2.
  if (worldPositionStays) {
    setPosition(worldPos);
    setRotation(worldRot);
    const Vector3 ps = newParent ? newParent->transform_->lossyScale() : Vector3::one();
    localScale_ = {SafeDiv(worldScale.x, ps.x), SafeDiv(worldScale.y, ps.y), SafeDiv(worldScale.z, ps.z)};
  }
  // Comes last so that World sees the finished links and local values.
  world.RefreshSubtree(*go);
}

// The flag and the list are mutable, so const readers can tidy the list through kids().
void Transform::DropDestroyedChildren() const {
  destroyedChildren_ = false;
  std::erase_if(children_, [](const auto& c) { return c->destroyed(); });
}

int Transform::childCount() const {
  CheckAlive();
  return static_cast<int>(kids().size());
}

std::shared_ptr<Transform> Transform::GetChild(int index) const {
  CheckAlive();
  const auto& kids = this->kids();
  // The negative test must come first, as the cast to size_t would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= kids.size()) errors::ArgumentOutOfRange("index");
  return kids[static_cast<size_t>(index)]->transform_;
}

// Goes down one name per round: "a/b" looks up "a" from position 0, then "b" from position 2. The
// first child of a matching name is taken without backtracking, so if two children are called "a"
// and only the second has a "b", the result is null. An empty path gives null as well.
std::shared_ptr<Transform> Transform::Find(const std::string& path) const {
  CheckAlive();
  if (path.empty()) return nullptr;
  const Transform* cur = this;
  std::shared_ptr<Transform> found;
  size_t pos = 0;
  while (true) {
    size_t next = path.find('/', pos);
    std::string seg = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    found = nullptr;
    for (const auto& child : cur->kids()) {
      if (child->name() == seg) {
        found = child->transform_;
        break;
      }
    }
    if (!found) return nullptr;
    if (next == std::string::npos) return found;
    // A raw pointer is enough, because the child GameObject in the tree holds the transform after
    // found is cleared.
    cur = found.get();
    pos = next + 1;
  }
}

int Transform::GetSiblingIndex() const {
  CheckAlive();
  auto p = parent_.lock();
  // A negative index from World is reported as 0.
  if (!p) return std::max(0, World::Instance().RootIndex(ownerRaw_));
  const auto& sib = p->transform_->kids();
  for (size_t i = 0; i < sib.size(); ++i) {
    if (sib[i].get() == ownerRaw_) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  CheckAlive();
  auto p = parent_.lock();
  if (!p) {
    World::Instance().MoveRoot(ownerRaw_, index);
    return;
  }
  auto& sib = p->transform_->kids();
  auto it = std::find_if(sib.begin(), sib.end(), [&](const auto& c) { return c.get() == ownerRaw_; });
  if (it == sib.end()) return;
  // Holds the child while it is out of the list, which may be its only owner.
  auto keep = *it;
  sib.erase(it);
  // The index counts positions after the removal: moving A to 1 in [A, B, C] leaves [B, C] and
  // gives [B, A, C]. Anything above 2 ends up last.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, keep);
}

void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }
// A number far beyond a real child count, which the clamp for children turns into the last place.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::DetachChildren() {
  CheckAlive();
  // A copy, because SetParent removes entries from the original list during the loop.
  auto kids = this->kids();
  for (const auto& c : kids) c->transform_->SetParent(nullptr, true);
}

// ---- local values -----------------------------------------------------------------------------

Vector3 Transform::localPosition() const {
  CheckAlive();
  return localPosition_;
}
void Transform::setLocalPosition(const Vector3& v) {
  CheckAlive();
  localPosition_ = v;
}
Quaternion Transform::localRotation() const {
  CheckAlive();
  return localRotation_;
}
void Transform::setLocalRotation(const Quaternion& q) {
  CheckAlive();
  // Stored rotations are kept at unit length, since the world rotation is a plain product of them.
  localRotation_ = q.normalized();
}
Vector3 Transform::localEulerAngles() const { return localRotation().eulerAngles(); }
void Transform::setLocalEulerAngles(const Vector3& e) { setLocalRotation(Quaternion::Euler(e)); }
Vector3 Transform::localScale() const {
  CheckAlive();
  return localScale_;
}
void Transform::setLocalScale(const Vector3& s) {
  CheckAlive();
  localScale_ = s;
}

// ---- world values -----------------------------------------------------------------------------

Matrix4x4 Transform::parentMatrix() const {
  auto p = parent_.lock();
  return p ? p->transform_->localToWorldMatrix() : Matrix4x4::identity();
}

Quaternion Transform::parentRotation() const {
  auto p = parent_.lock();
  return p ? p->transform_->rotation() : Quaternion::identity();
}

// Recurses to the root on each call, with nothing cached. The parent's matrix stands on the left,
// so a point passes through the local placement first.
Matrix4x4 Transform::localToWorldMatrix() const {
  CheckAlive();
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  auto p = parent_.lock();
  return p ? p->transform_->localToWorldMatrix() * local : local;
}

Matrix4x4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

// Only the ancestors matter here, not this object's own rotation or scale. Under an unrotated
// parent at x = 10 with scale 2, a local x of 1 gives 12, and setPosition turns 12 back into 1.
Vector3 Transform::position() const {
  CheckAlive();
  auto p = parent_.lock();
  return p ? p->transform_->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::setPosition(const Vector3& v) {
  CheckAlive();
  auto p = parent_.lock();
  localPosition_ = p ? p->transform_->worldToLocalMatrix().MultiplyPoint3x4(v) : v;
}

Quaternion Transform::rotation() const {
  CheckAlive();
  return parentRotation() * localRotation_;
}

void Transform::setRotation(const Quaternion& q) {
  CheckAlive();
  // Solves parent * local = q for the local rotation, the reverse of rotation().
  localRotation_ = (Quaternion::Inverse(parentRotation()) * q.normalized()).normalized();
}

Vector3 Transform::eulerAngles() const { return rotation().eulerAngles(); }
void Transform::setEulerAngles(const Vector3& e) { setRotation(Quaternion::Euler(e)); }

Vector3 Transform::lossyScale() const {
  CheckAlive();
  Vector3 s = localScale_;
  for (auto p = parent_.lock(); p; p = p->transform_->parent_.lock()) s = Vector3::Scale(s, p->transform_->localScale_);
  return s;
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  setPosition(p);
  setRotation(q);
}

Vector3 Transform::forward() const { return rotation() * Vector3::forward(); }
Vector3 Transform::right() const { return rotation() * Vector3::right(); }
Vector3 Transform::up() const { return rotation() * Vector3::up(); }
void Transform::setForward(const Vector3& f) { setRotation(Quaternion::LookRotation(f)); }

Vector3 Transform::TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::InverseTransformPoint(const Vector3& p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
Vector3 Transform::TransformDirection(const Vector3& d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
Vector3 Transform::TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }
Vector3 Transform::InverseTransformVector(const Vector3& v) const { return worldToLocalMatrix().MultiplyVector(v); }

// Multiplying on the right turns about the object's own axes, multiplying on the left about the
// world's. The world case goes through setRotation to take the parent's rotation out again.
void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
  CheckAlive();
  Quaternion q = Quaternion::Euler(eulers);
  if (relativeTo == Space::Self) {
    localRotation_ = (localRotation_ * q).normalized();
  } else {
    setRotation(q * rotation());
  }
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
  CheckAlive();
  if (relativeTo == Space::Self) {
    localRotation_ = (localRotation_ * Quaternion::AngleAxis(angle, axis)).normalized();
  } else {
    setRotation(Quaternion::AngleAxis(angle, axis) * rotation());
  }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
  CheckAlive();
  Quaternion q = Quaternion::AngleAxis(angle, axis);
  // Rotates the offset from the point, then the object by the same amount. Half a turn about up
  // around the origin takes (1, 0, 0) to (-1, 0, 0).
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void Transform::Translate(const Vector3& delta, Space relativeTo) {
  CheckAlive();
  // Self uses the rotation but not the scale, so delta is a world distance: one unit under an
  // unrotated parent of scale 2 changes the local position by 0.5.
  setPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
  CheckAlive();
  Vector3 d = worldPosition - position();
  // A target closer than about 1e-6 gives no usable direction, so the rotation is left alone.
  if (d.sqrMagnitude() < 1e-12f) return;
  setRotation(Quaternion::LookRotation(d, worldUp));
}

}  // namespace engine
