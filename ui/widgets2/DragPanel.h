#pragma once
// DragPanel: a carousel of a fixed row of visible slots (the template's children between the
// first and the last, which are the hidden spares) showing consecutive entries of a cyclic data
// list; the middle slot is the selection. A horizontal drag or a click on a side item turns the
// row by one slot: the items tween to their neighbour slots, the item at the leaving end
// shrinks and fades out, a spare pops in at the entering end, and panel depths keep the middle
// item on top. Lua fills items through the data callback and hears the selection after each
// turn.
//
// DragRotate turns its object about the world vertical axis while the mouse drags outside the
// UI.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"

namespace engine {
class TweenAlpha;
class TweenPosition;
class TweenScale;
class UIPanel;
}  // namespace engine

class DragPanel : public engine::MonoBehaviour {
 public:
  struct Item {
    engine::Handle<engine::GameObject> gameObject;
    engine::Handle<engine::Transform> transform;
    engine::Handle<engine::TweenPosition> tweenPos;
    engine::Handle<engine::TweenScale> tweenScale;
    engine::Handle<engine::TweenAlpha> tweenAlpha;
    engine::Handle<engine::UIPanel> panel;
    bool operator==(const Item& o) const { return gameObject.lock() == o.gameObject.lock(); }
  };
  struct Grid {
    engine::Vector3 position;
    engine::Vector3 scale;
  };

  std::string typeName() const override { return "DragPanel"; }

  // Panel depth of the outer slots and the spares; set before Init.
  void SetMinDepth(int32_t depth) { minDepth = depth; }
  // Builds the items from the children (callbacks: (item object, entry)). A carousel needs at
  // least three children (InvalidOperationException otherwise, nothing changed).
  void Init(Callback setDataCb, Callback finishCb);
  // dataList := the elements of the table (an array) in order. ArgumentNullException for null,
  // InvalidCastException for anything else.
  void SetLuaData(const Value& table);
  void SetData(std::vector<Value> list) { dataList = std::move(list); }
  // Fills the visible slots around entry m and reports the selection. InvalidOperationException
  // without data, ArgumentOutOfRangeException for m outside the list.
  void SetItemData(int32_t m);
  int32_t GetSelectIndex() const { return middleFlankIndex; }
  // One turn: true towards the next entries (the row moves left). Does not wait for a running
  // turn. InvalidOperationException without data.
  void TurnNext(bool leftOright);
  // Every item back to its slot; the data is dropped.
  void Reset();

  // The per-item gesture handlers (set on every child's event listener by Init). Without data,
  // or on a carousel that was not built, they log an error and do nothing.
  void OnDragItem(const std::shared_ptr<engine::GameObject>& go, engine::Vector2 delta);
  void OnClickItem(const std::shared_ptr<engine::GameObject>& go);

  // State (read by tests and scripts).
  int32_t middleItemIndex = 0;
  int32_t itemCount = 0;
  int32_t minDepth = 111;
  std::vector<Item> itemList;
  std::vector<Item> showItemList;
  Item leftItem, rightItem;
  bool isDragEnd = true;
  Grid leftGrid, rightGrid;
  std::vector<Grid> showItemGrid;
  std::vector<int32_t> showItemDepth;
  Callback setDataCallBack, finishCallBack;
  std::optional<std::vector<Value>> dataList;
  int32_t leftFlankIndex = 0, rightFlankIndex = 0, middleFlankIndex = 0;

 private:
  void NextDrag();
  void Turn(bool next);
  void ApplyDepths();
  void RequireData(const char* what) const;
  int32_t StepUp(int32_t i) const;
  int32_t StepDown(int32_t i) const;
  void CallSetData(const Item& item, int32_t entry);
  void CallFinish();
  int SlotOf(const std::shared_ptr<engine::GameObject>& go) const;
  engine::Handle<engine::Transform> mTrans;
};

class DragRotate : public engine::MonoBehaviour {
 public:
  std::string typeName() const override { return "DragRotate"; }
  engine::Vector3 previousPosition;
  engine::Vector3 offset;
  void Update() override;
};
