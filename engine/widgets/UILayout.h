#pragma once
// Layouts of child objects: the wrap-content base (a fixed set of children recycled along a
// scroll view), tables (cells sized by their widgets) and grids (fixed cells).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"

namespace engine {

class UIPanel;
class UIScrollView;

// Children one itemSize apart along the scroll view's axis (horizontal: child i at
// (i * itemSize, 0, 0); vertical: (0, -i * itemSize, 0)). When the panel's clip region
// moves, a child further than half the children's span from the region's centre jumps by the
// span to the other end and is filled again (UpdateItem with its real index, the position
// divided by itemSize: x / itemSize, or -y / itemSize), unless that index is outside
// minIndex..maxIndex (equal values: no limit). With cullContent, children more than one item
// outside the region are deactivated (not while pressed). The scroll view restricts within its
// panel exactly when some child could not move.
class UIWrapContent : public MonoBehaviour {
 public:
  using OnInitializeItem = std::function<void(const std::shared_ptr<GameObject>&, int wrapIndex, int realIndex)>;
  std::string typeName() const override { return "UIWrapContent"; }

  int itemSize = 100;
  bool cullContent = true;
  int minIndex = 0;
  int maxIndex = 0;
  OnInitializeItem onInitializeItem;

  // Start: sorts by position, places the children and fills them all, then follows the
  // clip moves of the scroll view's panel.
  // Sorts the children by name, then places them.
  void SortAlphabetically();
  // Sorts the children by their position along the axis, then places them.
  void SortBasedOnScrollMovement();

  void Start() override;
  // The clip region moved (the base wraps).
  virtual void OnMove(UIPanel& panel);
  // Wraps the children that left the span; with updateAll every child is filled again too.
  virtual void WrapContent(bool updateAll = false);
  virtual void ResetChildPositions();
  // Fills a child (wrap index i in the children list); the base reports onInitializeItem with
  // the real index of its position.
  virtual void UpdateItem(const std::shared_ptr<Transform>& child, int index);

 protected:
  // Finds the panel above and its scroll view, and the axis; false without a scroll view.
  bool CacheScrollView();
  std::shared_ptr<Transform> mTrans;
  std::shared_ptr<UIPanel> mPanel;
  std::shared_ptr<UIScrollView> mScroll;
  bool mHorizontal = false;
  std::vector<std::shared_ptr<Transform>> mChildren;

 private:
  void GatherChildren();
};

// Cells sized by the widgets of each child (their bounds relative to the child): each column
// as wide as its widest cell, each row as high as its highest, padding on every side of a
// cell. Children go left to right, `columns` per row (0: one row), rows downwards (Up:
// upwards). A child's bounds' top-left corner (bottom-left going up) sits at its cell's
// corner plus the padding.
class UITable : public MonoBehaviour {
 public:
  enum class Direction : int { Down = 0, Up = 1 };
  enum class Sorting : int { None = 0, Alphabetic = 1, Horizontal = 2, Vertical = 3, Custom = 4 };
  std::string typeName() const override { return "UITable"; }

  int columns = 0;
  Direction direction = Direction::Down;
  Sorting sorting = Sorting::None;
  bool hideInactive = true;
  Vector2 padding;
  bool repositionNow = false;
  std::function<int(const std::shared_ptr<Transform>&, const std::shared_ptr<Transform>&)> onCustomSort;
  std::function<void()> onReposition;

  // The children the layout places, sorted.
  std::vector<std::shared_ptr<Transform>> GetChildList() const;
  void Reposition();
  void Start() override { Reposition(); }
  void LateUpdate() override;
};

// Fixed cells of cellWidth x cellHeight: Horizontal fills rows (maxPerLine per row, 0: one
// row), Vertical fills columns; child i of a Horizontal grid sits at (col * cellWidth,
// -row * cellHeight, its z). With animateSmoothly children spring there (strength 15).
class UIGrid : public MonoBehaviour {
 public:
  enum class Arrangement : int { Horizontal = 0, Vertical = 1 };
  using Sorting = UITable::Sorting;
  std::string typeName() const override { return "UIGrid"; }

  Arrangement arrangement = Arrangement::Horizontal;
  Sorting sorting = Sorting::None;
  int maxPerLine = 0;
  float cellWidth = 200;
  float cellHeight = 200;
  bool animateSmoothly = false;
  bool hideInactive = true;
  bool repositionNow = false;
  // The Custom sort comparison (negative: a before b).
  std::function<int(const std::shared_ptr<Transform>&, const std::shared_ptr<Transform>&)> onCustomSort;
  std::function<void()> onReposition;

  std::vector<std::shared_ptr<Transform>> GetChildList() const;
  void Reposition();
  void Start() override { Reposition(); }
  void LateUpdate() override;
};

}  // namespace engine
