#pragma once
// Transform: position, rotation and scale of a GameObject relative to its parent, and the
// ordered list of its children (the Transform owns the child GameObjects).
//
// World values are computed from the chain of parents on demand. Rotations are quaternions;
// Euler angles are in degrees, applied Z, then X, then Y (see engine/math/Math.h).
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class GameObject;

enum class Space { World, Self };

class Transform : public Component {
 public:
  std::string typeName() const override { return "Transform"; }

  // Hierarchy.
  std::shared_ptr<Transform> parent() const;
  // Same as SetParent(p, true).
  void setParent(const std::shared_ptr<Transform>& p) { SetParent(p, true); }
  // Moves this transform under `p` (null: to the scene root, or to the template root level for
  // a template), as its last child. With worldPositionStays the world position, rotation and
  // scale are kept (the local values change); without, the local values are kept.
  // ArgumentException when `p` is this transform or one of its descendants.
  void SetParent(const std::shared_ptr<Transform>& p, bool worldPositionStays);
  std::shared_ptr<Transform> root() const;
  int childCount() const;
  // ArgumentOutOfRangeException ("index") outside 0..childCount-1.
  std::shared_ptr<Transform> GetChild(int index) const;
  // Finds a descendant by a relative path of child names "a/b/c" (inactive ones too); null
  // when any step is missing.
  std::shared_ptr<Transform> Find(const std::string& path) const;
  // Among the siblings (or the scene roots for a root). Set clamps to the valid range.
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling();
  void SetAsLastSibling();
  bool IsChildOf(const std::shared_ptr<Transform>& p) const;  // true for itself too
  void DetachChildren();

  // Local values.
  Vector3 localPosition() const;
  void setLocalPosition(const Vector3& v);
  Quaternion localRotation() const;
  void setLocalRotation(const Quaternion& q);
  Vector3 localEulerAngles() const;
  void setLocalEulerAngles(const Vector3& e);
  Vector3 localScale() const;
  void setLocalScale(const Vector3& s);

  // World values.
  Vector3 position() const;
  void setPosition(const Vector3& v);
  Quaternion rotation() const;
  void setRotation(const Quaternion& q);
  Vector3 eulerAngles() const;
  void setEulerAngles(const Vector3& e);
  // Product of the local scales up the chain (exact without rotated, non-uniform parents).
  Vector3 lossyScale() const;
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

  Vector3 forward() const;
  void setForward(const Vector3& f);
  Vector3 right() const;
  Vector3 up() const;

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const;  // rotation only
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformVector(const Vector3& v) const;  // rotation and scale
  Vector3 InverseTransformVector(const Vector3& v) const;

  // Rotation by Euler angles (degrees) or by `angle` degrees about `axis`, in local (Self) or
  // world axes.
  void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
  void Rotate(float x, float y, float z, Space relativeTo = Space::Self) { Rotate(Vector3{x, y, z}, relativeTo); }
  void Rotate(const Vector3& axis, float angle, Space relativeTo);
  void RotateAround(const Vector3& point, const Vector3& axis, float angle);
  void Translate(const Vector3& delta, Space relativeTo = Space::Self);
  void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up());

  // The child GameObjects in order and the parent GameObject, without alive checks (graph
  // internals and templates in GameObject.h use them).
  const std::vector<std::shared_ptr<GameObject>>& childObjects() const { return kids(); }
  std::shared_ptr<GameObject> parentObject() const { return parent_.lock(); }

 private:
  friend class GameObject;
  friend class World;
  Quaternion parentRotation() const;
  Matrix4x4 parentMatrix() const;
  // The children. A destroyed child is dropped from the list at the next look rather than when
  // it goes (World::DestroyGameObject), so that destroying many children of one parent costs
  // one pass over the list, not one per child.
  std::vector<std::shared_ptr<GameObject>>& kids() const {
    if (destroyedChildren_) DropDestroyedChildren();
    return children_;
  }
  void DropDestroyedChildren() const;

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_{1, 1, 1};
  std::weak_ptr<GameObject> parent_;
  mutable std::vector<std::shared_ptr<GameObject>> children_;
  mutable bool destroyedChildren_ = false;
};

}  // namespace engine
