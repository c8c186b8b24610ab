#pragma once
// DragItem: a list row that slides left by offsetX to reveal a control behind it, and back.
// At most one row per item type is open; the open row of each type is kept in the static
// tweenDic (types are added with SetType before their rows are used). Opening a row sets the
// process-wide scroll lock (UIScrollView::IsLock); closing clears it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

namespace engine {
class BoxCollider;
class TweenPosition;
}  // namespace engine

// The item types of the list screens that use sliding rows.
struct DragItemType {
  static constexpr int32_t WarReport = 1;
  static constexpr int32_t Information = 2;
  static constexpr int32_t InfoAlliInvite = 3;
  static constexpr int32_t SpyReport = 4;
  static constexpr int32_t Friend = 5;
  static constexpr int32_t FriendNew = 6;
  static constexpr int32_t SystemInfo = 7;
  static constexpr int32_t Favorites = 8;
  static constexpr int32_t HospitalInfo = 9;
  static constexpr int32_t AllianceMsgApply = 10;
};

class DragItem : public engine::MonoBehaviour {
 public:
  struct Item {
    engine::Handle<engine::Transform> transform;
    engine::Handle<engine::TweenPosition> tweenPos;
    engine::Handle<engine::BoxCollider> collider;
  };

  std::string typeName() const override { return "DragItem"; }

  int32_t type = 0;
  float offsetX = 0;
  Value scrollCtl;  // the list's controller, kept and not used
  engine::Handle<engine::GameObject> button;
  // The button's click, with the clicked object (a script function).
  Callback callBack;
  float dragDuration = 0;
  float originalXPos = 0;
  bool isDrag = true;
  bool isDraging = false;
  engine::Vector2 dragPos;
  engine::Handle<engine::Transform> itemTf;
  engine::Handle<engine::BoxCollider> itemCollider;
  int32_t startColliderX = 0;
  int32_t startColliderY = 0;
  engine::Handle<engine::TweenPosition> tweenPos;

  // Type -> its open row (null when none). Only SetType adds types.
  static std::map<int32_t, std::shared_ptr<Item>>& tweenDic();
  static void SetType(int32_t type);
  static void ResetForTests();

  void Init(int32_t type, float offsetX, const Value& scrollCtl, const std::shared_ptr<engine::GameObject>& button,
            Callback callBack);
  // Closes the open row of this type; true when a closing tween was started.
  bool Reset();

  // The row's listener and button handlers.
  void OnDragStartItem(const std::shared_ptr<engine::GameObject>& go);
  void OnDragItem(const std::shared_ptr<engine::GameObject>& go, engine::Vector2 delta);
  void OnClickItem(const std::shared_ptr<engine::GameObject>& go);

  const std::shared_ptr<Item>& dragItem() const { return dragItem_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The registration slot of this row's type; null (and an error logged) for an unknown type.
  std::shared_ptr<Item>* Slot(const char* what);
  void Slide(engine::Vector2 delta);
  void PlayTween(const engine::Vector3& from, const engine::Vector3& to, bool open);
  void ResetPosition();
  std::shared_ptr<Item> dragItem_;
};
