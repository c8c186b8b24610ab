#pragma once
// ScrollController: a recycled list driven from Lua, on the toolkit's scroll view. Instead of
// moving the clipped panel it keeps a virtual viewport `rect` in content coordinates and
// re-places the items of the entries inside it on every move; items come from and go back to
// the scene-object pool, and their Lua modules fill them (ScrollItem).
//
// Positions: a horizontal list grows right from 0 (positions >= 0); a vertical list grows down
// from 0 (positions <= 0, an entry spans position - height .. position). scrollSize is the
// sum of the widths, or minus the sum of the heights. A layout finds the first entry by
// bisection and stops at the first entry outside the viewport: visible + log n.
//
// Drags: a drag of at most 0.3 s (real time) is a flick that goes on by 20 times the last
// delta, limited to the valid range; moves glide there with Lerp(10 x frame time) and snap
// once closer than 1. Index arguments out of range raise ArgumentOutOfRangeException and
// change nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "ui/list/ScrollData.h"
#include "ui/list/ScrollItem.h"

class ILuaView;

class ScrollController : public engine::UIScrollView {
 public:
  using ScrollCallBack = std::function<void()>;
  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
  };
  static constexpr float kFlickTime = 0.3f;
  static constexpr float kFlickFactor = -20.0f;

  std::string typeName() const override { return "ScrollController"; }

  int32_t dataId = 0;
  std::vector<std::shared_ptr<ScrollData>> datas;
  std::map<std::string, std::shared_ptr<engine::GameObject>> prefabDic;
  std::unordered_map<int32_t, engine::Handle<ScrollItem>> itemDic;
  engine::Handle<engine::GameObject> parent;
  engine::Handle<engine::Transform> parentTf;
  engine::Handle<engine::UIPanel> panelRef;
  Rect rect;
  int32_t firstIndex = 0;
  int32_t lastIndex = 0;
  float scrollSize = 0;
  bool isMove = false;
  bool isMoveRefresh = false;
  float movePos = 0;
  float startTime = 0;
  engine::Vector3 direction;
  ScrollCallBack moveCallBack;
  // The Lua view told when a drag reaches the bottom; dropped with the list.
  std::shared_ptr<ILuaView> nowView;

  void SetParent(const std::shared_ptr<engine::GameObject>& go);
  void AddPrefab(const std::string& prefab, const std::shared_ptr<engine::GameObject>& obj);
  void SetData(const std::vector<std::shared_ptr<ScrollData>>& list, bool resetRect);
  // The elements must be ScrollData entries (InvalidCastException otherwise, nothing changed).
  void SetDataLua(const Args& table, bool resetRect);
  void SetDataIndexLua(const Args& table);
  void Add(const std::shared_ptr<ScrollData>& data) { Add(data, true); }
  void Insert(const std::shared_ptr<ScrollData>& data, int32_t index);
  void Remove(int32_t index);
  void SetSize(const std::shared_ptr<ScrollData>& data, float size);
  std::shared_ptr<ScrollData> GetData(int32_t index) const;
  int32_t GetIndex(const std::shared_ptr<ScrollData>& data) const;
  int32_t Length() const { return static_cast<int32_t>(datas.size()); }
  int32_t FirstIndex() const { return firstIndex; }
  int32_t LastIndex() const { return lastIndex; }
  bool IsOnBottom() const;
  int32_t GetDataPos(const std::shared_ptr<ScrollData>& data) const;
  bool IsDataInRect(const std::shared_ptr<ScrollData>& data) const;
  bool IsRectFull() const;
  void Refresh() { SetItems(true); }
  void MoveToPosition(float position, bool isRefresh);
  void MoveTo(int32_t index, bool isRefresh);
  void MoveTo(const std::shared_ptr<ScrollData>& data, bool isTop, bool isTween, bool isRefresh);
  void MoveToCenter(const std::shared_ptr<ScrollData>& data, bool isTween, bool isRefresh);
  void MoveToBottom(const std::shared_ptr<ScrollData>& data, bool isTween, bool isRefresh);
  void Clear(bool resetRect);
  void Dispose();
  void CallLuaFunction();
  void MoveCallBack(ScrollCallBack cb) { moveCallBack = std::move(cb); }
  void NowView(const std::shared_ptr<ILuaView>& view) { nowView = view; }

  // The scroll view's relative move and bound check, on the viewport.
  void MoveRelative(const engine::Vector3& relative) override;
  bool RestrictWithinBounds(bool instant, bool horizontal, bool vertical) override;
  void SetMovePos(bool isSpeed);

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // Number of layouts done (for tests and benchmarks).
  uint64_t layoutCount() const { return layouts_; }

 private:
  bool Horizontal() const { return movement == Movement::Horizontal; }
  float& Start1() { return Horizontal() ? rect.x : rect.y; }
  void Add(const std::shared_ptr<ScrollData>& data, bool refresh);
  void Recompute();
  void ClampIntoRange();
  int32_t Search(float v) const;
  void SetItems(bool refresh);
  void Layout(bool refresh);
  std::shared_ptr<ScrollItem> TakeItem(const std::string& prefab);
  void ReturnItem(const std::shared_ptr<ScrollItem>& item);
  void ApplyMove(float target, bool isTween, bool isRefresh);
  void OnDragStart();
  void OnDragEnd();
  void Unhook();
  int dragEndId_ = 0;
  uint64_t layouts_ = 0;
  // Layout's scratch lists, kept so that a layout allocates nothing once they have grown: the
  // ids laid out in this layout, and the shown ones that left the view.
  std::vector<int32_t> laidOut_;
  std::vector<int32_t> leaving_;
};
