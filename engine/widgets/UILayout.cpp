/*
 * Lays out child transforms along a scroll axis, in measured table cells or in fixed grid cells.
 * Table and grid share the same path: gather the children, sort them stably, compute each position
 * from the list index, then report through onReposition. Wrap content works differently: a sort
 * call must first cache the panel, the axis and the child list, because WrapContent does nothing
 * without them. After Start, each clip move of the panel leads through OnMove into WrapContent,
 * which moves children by whole spans and refills those that moved.
 */
#include "engine/widgets/UILayout.h"

#include <algorithm>
#include <cmath>

#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"

namespace engine {

namespace {

using Sorter = std::function<int(const std::shared_ptr<Transform>&, const std::shared_ptr<Transform>&)>;

// The sorts are stable, so children with equal keys keep their hierarchy order and repeated
// layouts don't shuffle them. None, and Custom without a callback, leave the list as gathered.
void SortChildren(std::vector<std::shared_ptr<Transform>>& list, UITable::Sorting sorting, const Sorter& custom) {
  switch (sorting) {
    case UITable::Sorting::None: break;
    case UITable::Sorting::Alphabetic:
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a->gameObject()->name() < b->gameObject()->name(); });
      break;
    case UITable::Sorting::Horizontal:
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a->localPosition().x < b->localPosition().x; });
      break;
    case UITable::Sorting::Vertical:
      // Top first.
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a->localPosition().y > b->localPosition().y; });
      break;
    case UITable::Sorting::Custom:
      // The callback returns a signed int, and only a negative result means "a before b". Zero has
      // to count as equal, since the sort needs a strict ordering.
      if (custom) std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return custom(a, b) < 0; });
      break;
  }
}

std::vector<std::shared_ptr<Transform>> Children(const Transform& t, bool hideInactive) {
  std::vector<std::shared_ptr<Transform>> out;
  for (int i = 0; i < t.childCount(); ++i) {
    auto c = t.GetChild(i);
    // This tests the child's own flag, not its ancestors', so a layout under an inactive parent
    // still finds its children.
    if (hideInactive && !c->gameObject()->activeSelf()) continue;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// ---- UIWrapContent ---------------------------------------------------------------------------

bool UIWrapContent::CacheScrollView() {
  // These members are assigned before the checks, so a false result can still leave them set. The
  // scroll view has to sit on the same object as the panel that was found, and its movement must
  // be purely horizontal or vertical.
  mTrans = transform();
  mPanel = gameObject()->GetComponentInParent<UIPanel>(true);
  mScroll = mPanel ? mPanel->GetComponent<UIScrollView>() : nullptr;
  if (!mScroll) return false;
  if (mScroll->movement == UIScrollView::Movement::Horizontal) {
    mHorizontal = true;
  } else if (mScroll->movement == UIScrollView::Movement::Vertical) {
    mHorizontal = false;
  } else {
    return false;
  }
  return true;
}

void UIWrapContent::GatherChildren() {
  mChildren.clear();
  for (int i = 0; i < mTrans->childCount(); ++i) mChildren.push_back(mTrans->GetChild(i));
}

void UIWrapContent::SortAlphabetically() {
  if (!CacheScrollView()) return;
  GatherChildren();
  SortChildren(mChildren, UITable::Sorting::Alphabetic, nullptr);
  ResetChildPositions();
}

void UIWrapContent::SortBasedOnScrollMovement() {
  if (!CacheScrollView()) return;
  GatherChildren();
  // The comparison mirrors the placement: x grows with the index, while y falls with it, so
  // vertical lists put the highest child first.
  std::stable_sort(mChildren.begin(), mChildren.end(), [this](const auto& a, const auto& b) {
    return mHorizontal ? a->localPosition().x < b->localPosition().x : a->localPosition().y > b->localPosition().y;
  });
  ResetChildPositions();
}

void UIWrapContent::Start() {
  SortBasedOnScrollMovement();
  WrapContent(true);
  if (mScroll) {
    if (auto p = mScroll->GetComponent<UIPanel>()) {
      // The panel's listener holds only a weak pointer, so subscribing doesn't keep this component
      // alive. The destroyed and enabled checks cover a component that still exists but should no
      // longer react.
      std::weak_ptr<UIWrapContent> weak = std::static_pointer_cast<UIWrapContent>(shared_from_this());
      p->onClipMove.Add([weak](UIPanel& panel) {
        if (auto w = weak.lock(); w && !w->destroyed() && w->isActiveAndEnabled()) w->OnMove(panel);
      });
    }
  }
}

void UIWrapContent::OnMove(UIPanel&) { WrapContent(false); }

void UIWrapContent::ResetChildPositions() {
  for (size_t i = 0; i < mChildren.size(); ++i) {
    // The product is formed in 64 bits so that a long list can't overflow int. The cross axis is
    // reset to 0 and only z survives from the old position.
    const float d = static_cast<float>(static_cast<long long>(i) * itemSize);
    const float z = mChildren[i]->localPosition().z;
    mChildren[i]->setLocalPosition(mHorizontal ? Vector3(d, 0, z) : Vector3(0, -d, z));
  }
}

void UIWrapContent::UpdateItem(const std::shared_ptr<Transform>& child, int index) {
  if (!onInitializeItem || itemSize == 0) return;
  const Vector3 p = child->localPosition();
  // Rounding absorbs small float errors in the position. With itemSize 100, x = 299.99 gives 3,
  // and in a vertical list y = -300 also gives 3. Positions before the origin give negative
  // indexes.
  const int real = static_cast<int>(std::lround(mHorizontal ? p.x / itemSize : -p.y / itemSize));
  onInitializeItem(child->gameObject(), index, real);
}

void UIWrapContent::WrapContent(bool updateAll) {
  if (!mTrans || !mPanel || mChildren.empty() || itemSize <= 0) return;
  // Half the length of all children laid end to end: 5 children of 100 give extents 250 and span
  // 500.
  const float extents = static_cast<float>(static_cast<long long>(itemSize) * static_cast<long long>(mChildren.size())) * 0.5f;
  const float span = extents * 2;
  auto corners = mPanel->worldCorners();
  // The children's positions are local to mTrans, so the corners must be in the same space before
  // they can be compared.
  for (auto& c : corners) c = mTrans->InverseTransformPoint(c);
  const Vector3 center = (corners[0] + corners[2]) * 0.5f;
  bool allWithinRange = true;
  const bool unbounded = minIndex == maxIndex;
  for (size_t i = 0; i < mChildren.size(); ++i) {
    auto& t = mChildren[i];
    Vector3 pos = t->localPosition();
    const float axisPos = mHorizontal ? pos.x : pos.y;
    const float c = mHorizontal ? center.x : center.y;
    float distance = axisPos - c;
    float candidate = axisPos;
    // With extents 250 and the centre at 0, a child at -300 is too far out and gets -300 + 500 =
    // 200. A child moves by at most one span per call.
    if (distance < -extents) {
      candidate = axisPos + span;
    } else if (distance > extents) {
      candidate = axisPos - span;
    }
    if (candidate != axisPos) {
      // The index is worked out for the target before anything moves. With itemSize 100 and limits
      // 0 to 9, a candidate x of 1000 gives 10, so the child stays where it is and the range flag
      // is cleared.
      const int real = static_cast<int>(std::lround(mHorizontal ? candidate / itemSize : -candidate / itemSize));
      if (unbounded || (minIndex <= real && real <= maxIndex)) {
        (mHorizontal ? pos.x : pos.y) = candidate;
        t->setLocalPosition(pos);
        distance = candidate - c;
        UpdateItem(t, static_cast<int>(i));
      } else {
        allWithinRange = false;
      }
    }
    if (updateAll) UpdateItem(t, static_cast<int>(i));
    if (cullContent && !UICamera::IsPressed(t->gameObject())) {
      // Corner 0 is bottom-left and corner 2 top-right, so lo is below hi on either axis. pos
      // already holds the wrapped position, so a child that just jumped is judged at its new
      // place.
      const float lo = (mHorizontal ? corners[0].x : corners[0].y) - itemSize;
      const float hi = (mHorizontal ? corners[2].x : corners[2].y) + itemSize;
      const float at = (mHorizontal ? pos.x : pos.y);
      const bool visible = at > lo && at < hi;
      if (t->gameObject()->activeSelf() != visible) t->gameObject()->SetActive(visible);
    }
  }
  if (mScroll) {
    mScroll->restrictWithinPanel = !allWithinRange;
    mScroll->InvalidateBounds();
  }
}

// ---- UITable ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<Transform>> UITable::GetChildList() const {
  auto list = Children(*transform(), hideInactive);
  SortChildren(list, sorting, onCustomSort);
  return list;
}

void UITable::Reposition() {
  repositionNow = false;
  auto list = GetChildList();
  const size_t n = list.size();
  if (n > 0) {
    const size_t cols = columns > 0 ? static_cast<size_t>(columns) : n;
    // Rounds up so that a partly filled last row counts: 7 children in 3 columns give (7 + 2) / 3
    // = 3 rows.
    const size_t rows = (n + cols - 1) / cols;
    std::vector<Bounds> b(n);
    std::vector<float> colWidth(cols, 0), rowHeight(rows, 0);
    for (size_t i = 0; i < n; ++i) {
      // Bounds are taken relative to the child itself, so its current place in the table doesn't
      // affect the measurement. All cells must be measured before any is placed, because a later
      // row can still widen a column.
      b[i] = UITools::CalculateRelativeWidgetBounds(*list[i], *list[i], !hideInactive);
      colWidth[i % cols] = std::max(colWidth[i % cols], b[i].size().x);
      rowHeight[i / cols] = std::max(rowHeight[i / cols], b[i].size().y);
    }
    std::vector<float> colStart(cols, 0), rowStart(rows, 0);
    // The doubled padding is the right side of one cell plus the left side of the next: width 80
    // and padding 5 start the next column at 90.
    for (size_t c = 1; c < cols; ++c) colStart[c] = colStart[c - 1] + colWidth[c - 1] + 2 * padding.x;
    for (size_t r = 1; r < rows; ++r) rowStart[r] = rowStart[r - 1] + rowHeight[r - 1] + 2 * padding.y;
    for (size_t i = 0; i < n; ++i) {
      const size_t c = i % cols, r = i / cols;
      Vector3 p = list[i]->localPosition();
      // Subtracting the bounds' edge makes up for pivots that aren't at the corner. With column
      // start 0, padding 5 and min x -40, the child goes to 45 and its left edge lands on 5.
      p.x = colStart[c] + padding.x - b[i].min().x;
      p.y = direction == Direction::Down ? -(rowStart[r] + padding.y) - b[i].max().y : rowStart[r] + padding.y - b[i].min().y;
      list[i]->setLocalPosition(p);
    }
  }
  // Calling a copy lets the callback replace or clear onReposition while it runs. It is called for
  // an empty table too.
  if (auto fn = onReposition) fn();
}

void UITable::LateUpdate() {
  // The flag merges several requests in a frame into one layout. Reposition clears it first, so a
  // callback that sets it again asks for another pass.
  if (repositionNow) Reposition();
}

// ---- UIGrid ----------------------------------------------------------------------------------

std::vector<std::shared_ptr<Transform>> UIGrid::GetChildList() const {
  auto list = Children(*transform(), hideInactive);
  SortChildren(list, sorting, onCustomSort);
  return list;
}

void UIGrid::Reposition() {
  repositionNow = false;
  auto list = GetChildList();
  const size_t n = list.size();
  // The fallback to 1 keeps the divisor above zero for an empty grid.
  const size_t perLine = maxPerLine > 0 ? static_cast<size_t>(maxPerLine) : (n > 0 ? n : 1);
  for (size_t i = 0; i < n; ++i) {
    size_t col, row;
    // maxPerLine limits the columns of a Horizontal grid but the rows of a Vertical one. With
    // maxPerLine 3, child 5 lands in column 2, row 1 when Horizontal, and in column 1, row 2 when
    // Vertical.
    if (arrangement == Arrangement::Horizontal) {
      col = i % perLine;
      row = i / perLine;
    } else {
      row = i % perLine;
      col = i / perLine;
    }
    const Vector3 cur = list[i]->localPosition();
    const Vector3 pos(cellWidth * static_cast<float>(col), -cellHeight * static_cast<float>(row), cur.z);
    if (animateSmoothly) {
      SpringPosition::Begin(list[i]->gameObject(), pos, 15);
    } else {
      list[i]->setLocalPosition(pos);
    }
  }
  if (auto fn = onReposition) fn();
}

void UIGrid::LateUpdate() {
  if (repositionNow) Reposition();
}

}  // namespace engine
