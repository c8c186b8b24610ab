/*
 * Publishes the reset under a callable name and repeats the component lookup at call time if the
 * handle is empty, so a call before Awake also works.
 */
#include "ui/lists2/UIScrollView_Refresh.h"

#include "engine/object/GameObject.h"
#include "engine/widgets/UIScrollView.h"

void UIScrollView_Refresh::OnAttached() {
  RegisterMethod("FreshScrollView", [this] { FreshScrollView(); });
}

void UIScrollView_Refresh::Awake() { m_scr = GetComponent<engine::UIScrollView>(); }

void UIScrollView_Refresh::FreshScrollView() {
  if (!m_scr) m_scr = GetComponent<engine::UIScrollView>();
  if (auto s = m_scr.lock()) s->ResetPosition();
}
