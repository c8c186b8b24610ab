#pragma once
// SuperScrollListWrapper: a long list of equally sized cells on a clipped scroll view, shown
// with a fixed set of items. Items are grouped in lines of up to maxPerLine cells (a column of
// a horizontal list, a row of a vertical one). Only the visible lines plus five are created.
// The first line always shows data line 0 and the last line the last data line, so the
// content bounds span the whole list; the lines in between form a ring that is renumbered
// and moved as the panel's clip region moves.
//
// Callbacks are script functions held as Callbacks: onItemRefresh and onItemClick receive
// (collector, data index, item index), onItemInitFinish the array of every item's collector.
// The collector is the item's "ReferenceCollector" component (null when the item has none).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/value/Value.h"
#include "engine/widgets/UIWidget.h"

namespace engine {
class UIPanel;
class UIScrollView;
}  // namespace engine

class SuperScrollListWrapper : public engine::MonoBehaviour {
 public:
  struct Member {
    engine::Handle<engine::Transform> tf;
    engine::Handle<engine::Component> Collector;
    int32_t itemIndex = 0;
  };
  struct Line {
    int32_t index = -1;
    int32_t activeCount = 0;
    std::vector<Member> members;
  };

  // Places the wrapper's children in fixed cells (lines of maxPerLine).
  class InternalGrid {
   public:
    enum class Arrangement : int32_t { Horizontal = 0, Vertical = 1 };
    Arrangement arrangement = Arrangement::Horizontal;
    engine::UIWidget::Pivot pivot = engine::UIWidget::Pivot::TopLeft;
    float cellWidth = 200;
    float cellHeight = -200;
    int32_t maxPerLine() const { return _maxPerLine; }
    // Stores at least 1.
    void setMaxPerLine(int32_t v) { _maxPerLine = v < 1 ? 1 : v; }

    // Every child of the wrapper's object, sorted by name (ordinary string comparison).
    std::vector<std::shared_ptr<engine::Transform>> GetChildList() const;
    // Places the children, then raises the wrapper's onReposition.
    void Reposition();

   private:
    friend class SuperScrollListWrapper;
    SuperScrollListWrapper* owner_ = nullptr;
    int32_t _maxPerLine = 1;
  };

  SuperScrollListWrapper() { _grid.owner_ = this; }
  std::string typeName() const override { return "SuperScrollListWrapper"; }

  std::function<void()> onReposition;
  Callback onItemRefresh;
  Callback onItemClick;
  Callback onItemInitFinish;

  std::shared_ptr<engine::UIScrollView> ScrollView();
  std::shared_ptr<engine::UIPanel> Panel();
  InternalGrid& Grid() { return _grid; }
  int32_t LineCapacity() const { return _grid._maxPerLine; }
  int32_t DataLineSize() const;
  int32_t ItemSize() const { return static_cast<int32_t>(_items.size()); }
  int32_t ItemLineSize() const;
  int32_t DataSize() const { return _dataSize; }

  // Clear, create the items from the template, Resize, then SetProgress(start clamped to 0..1).
  // OverflowException (and nothing changed) when the cell size along the scroll axis is 0.
  void SpawnNewList(const std::shared_ptr<engine::GameObject>& prefab, int32_t dataSize, float startProgress);
  // Forgets the scroll view; deactivates, detaches and destroys every item.
  void Clear();
  void Resize(int32_t dataSize);
  void SetProgress(float p);
  void RefreshAllItems();
  void RefreshSpecifiedItem(int32_t dataIndex);
  void LocateSpecifiedItem(int32_t dataIndex);
  void Reposition() { _grid.Reposition(); }
  void SetRefreshCallback(Callback cb) { onItemRefresh = std::move(cb); }
  void SetClickCallback(Callback cb) { onItemClick = std::move(cb); }
  void SetOnItemInitFinish(Callback cb) { onItemInitFinish = std::move(cb); }

  // Read-only views for scripts and tests.
  const std::vector<engine::Handle<engine::Transform>>& items() const { return _items; }
  const Line* firstLine() const { return _firstLine ? &*_firstLine : nullptr; }
  const Line* lastLine() const { return _lastLine ? &*_lastLine : nullptr; }
  const std::vector<Line>& scrollLines() const { return _scrollLines; }
  int32_t scrollLinesIndexStart() const { return _scrollLinesIndexStart; }
  int32_t scrollLineSize() const { return _scrollLineSize; }
  // Lines InitItems would create now (floor(view / |cell|) + 5; 0 for other movements).
  int32_t RequiredLines();
  // The line update the clip moves run.
  void UpdateLines();

  void Awake() override;
  void OnDestroy() override;

 private:
  enum class Axis { None, Horizontal, Vertical };
  Axis ScrollAxis();
  float LineDistance();
  engine::Vector3 LineDistanceVector();
  void InitItems(const std::shared_ptr<engine::GameObject>& prefab, int32_t lines);
  void PlaceLine(Line& line);
  void RefillMember(const Line& line, size_t j);
  void RefillLine(const Line& line);
  void OnClickItem(const std::shared_ptr<engine::GameObject>& go);
  engine::Vector3 FirstItemPosition() const;

  engine::Handle<engine::UIScrollView> _scrollView;
  engine::Handle<engine::UIPanel> _panel;
  InternalGrid _grid;
  std::shared_ptr<engine::GameObject> _prefab;
  int32_t _dataSize = 0;
  std::vector<engine::Handle<engine::Transform>> _items;
  std::optional<Line> _firstLine;
  std::optional<Line> _lastLine;
  std::vector<Line> _scrollLines;
  int32_t _scrollLinesIndexStart = -1;
  int32_t _scrollLineSize = 0;
  bool _forceRefresh = false;
  engine::Handle<engine::UIPanel> subscribedPanel_;
  int clipMoveId_ = 0;
};
