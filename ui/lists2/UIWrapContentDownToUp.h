#pragma once
// A wrap-content layout that stacks its children from the bottom upwards: child i sits at
// (0, i * itemSize, 0), children wrap by the span of all children, and the index range test
// uses round(position / itemSize). It starts only through Init.
#include <string>

#include "engine/widgets/UILayout.h"

class UIWrapContentDownToUp : public engine::UIWrapContent {
 public:
  std::string typeName() const override { return "UIWrapContentDownToUp"; }

  // Sorts the children by name, wraps with every child refilled, takes over the clip moves of
  // the scroll view's panel and resets the scroll view to its start.
  void Init();
  // Refills every child with its position in the child list.
  void UpdateAllChilds();
  // OverflowException when itemSize is 0 and a child has to wrap.
  void WrapContent(bool updateAll = false) override;
  void ResetChildPositions() override;
  void OnMove(engine::UIPanel& panel) override;
  void Start() override {}
};
