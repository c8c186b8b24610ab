/*
 * Keeps a fixed set of children around the panel's centre by shifting those that drift too far by
 * the length of the whole stack. Init sorts and fills them once and hooks the panel's clip moves;
 * after that, each move runs WrapContent without a full refill, so only children that jump are
 * updated.
 */
#include "ui/lists2/UIWrapContentDownToUp.h"

#include <cmath>

#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIScrollView.h"
#include "ui/lists2/ListSupport.h"

using namespace engine;

void UIWrapContentDownToUp::Init() {
  SortAlphabetically();
  WrapContent(true);
  if (mScroll) {
    if (auto p = mScroll->GetComponent<UIPanel>()) {
      std::weak_ptr<UIWrapContentDownToUp> weak =
          std::static_pointer_cast<UIWrapContentDownToUp>(shared_from_this());
      p->onClipMove.Set([weak](UIPanel& panel) {
        auto w = weak.lock();
        if (!w || w->destroyed()) return;
        lists2::RunLogged("UIWrapContentDownToUp.OnMove", [&] { w->OnMove(panel); });
      });
    }
    mScroll->ResetPosition();
    auto t = mScroll->transform();
    // Keeps x but clears y and z, and the clip offset is zeroed with it, so the view and its clip
    // region start out aligned.
    t->setLocalPosition({t->localPosition().x, 0, 0});
    if (auto p = mScroll->GetComponent<UIPanel>()) p->setClipOffset({0, 0});
  }
}

void UIWrapContentDownToUp::UpdateAllChilds() {
  for (size_t i = 0; i < mChildren.size(); ++i) UpdateItem(mChildren[i], static_cast<int>(i));
}

void UIWrapContentDownToUp::OnMove(UIPanel&) { WrapContent(false); }

void UIWrapContentDownToUp::ResetChildPositions() {
  for (size_t i = 0; i < mChildren.size(); ++i) {
    // Multiplies in 64 bits, so a large index times itemSize does not overflow int before the
    // conversion to float.
    const float d = static_cast<float>(static_cast<long long>(i) * itemSize);
    mChildren[i]->setLocalPosition({0, d, 0});
  }
}

void UIWrapContentDownToUp::WrapContent(bool updateAll) {
  if (!mTrans || !mPanel || mChildren.empty()) return;
  // Half the stack length is the drift limit. Five children of size 100 give 250 and a span of
  // 500: with the centre at 260, a child at 0 is 260 below and jumps to 500, which is index 5.
  const float extents = static_cast<float>(static_cast<long long>(mChildren.size()) * itemSize) * 0.5f;
  const float span = extents * 2;
  auto corners = mPanel->worldCorners();
  for (auto& c : corners) c = mTrans->InverseTransformPoint(c);
  const Vector3 center = (corners[0] + corners[2]) * 0.5f;
  // Equal limits switch the index range test off, so children wrap without end.
  const bool unbounded = minIndex == maxIndex;
  bool allWithinRange = true;
  const Vector2 clip = mPanel->clipOffset();
  const Vector3 own = mTrans->localPosition();
  for (size_t i = 0; i < mChildren.size(); ++i) {
    auto& t = mChildren[i];
    if (!t) continue;
    Vector3 pos = t->localPosition();
    float& axis = mHorizontal ? pos.x : pos.y;
    const float c = mHorizontal ? center.x : center.y;
    float distance = axis - c;
    float candidate = axis;
    if (distance < -extents) candidate = axis + span;
    else if (distance > extents) candidate = axis - span;
    if (candidate != axis) {
      // A zero item size makes the quotient infinite or NaN: a checked error.
      const int32_t real = checked::RoundToInt32(static_cast<double>(candidate) / static_cast<double>(itemSize));
      if (unbounded || (minIndex <= real && real <= maxIndex)) {
        axis = candidate;
        t->setLocalPosition(pos);
        UpdateItem(t, static_cast<int>(i));
      } else {
        allWithinRange = false;
      }
      distance = candidate - c;
    }
    if (updateAll) UpdateItem(t, static_cast<int>(i));
    // A pressed child keeps its active state, so culling does not switch it off in the middle of a
    // touch.
    if (cullContent && !UICamera::IsPressed(t->gameObject())) {
      const float at = distance + (mHorizontal ? clip.x - own.x : clip.y - own.y);
      // The visible window is widened by one item size on both sides, so children become active
      // before they enter the panel: corners at -200 and 200 with size 100 give -300 to 300.
      const float lo = (mHorizontal ? corners[0].x : corners[0].y) - static_cast<float>(itemSize);
      const float hi = (mHorizontal ? corners[2].x : corners[2].y) + static_cast<float>(itemSize);
      const bool visible = at > lo && at < hi;
      if (t->gameObject()->activeSelf() != visible) t->gameObject()->SetActive(visible);
    }
  }
  if (mScroll) {
    mScroll->restrictWithinPanel = !allWithinRange;
    mScroll->InvalidateBounds();
  }
}
