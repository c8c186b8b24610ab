/*
 * Enters the recycled-list, facade and drag components into the shared type registry, each under a
 * string name together with the name of its base type. A few registrations also chain fields or a
 * method by name. The function keeps no state of its own and works on the single registry
 * instance.
 */
#include "ui/lists2/Lists2Types.h"

#include "engine/object/TypeRegistry.h"
#include "ui/lists2/DragItem.h"
#include "ui/lists2/DragPage.h"
#include "ui/lists2/SuperScrollFacades.h"
#include "ui/lists2/SuperScrollListWrapper.h"
#include "ui/lists2/SuperScrollTableWrapper.h"
#include "ui/lists2/UIScrollView_Refresh.h"
#include "ui/lists2/UIWrapContentDownToUp.h"

void RegisterLists2Types() {
  auto& r = engine::TypeRegistry::Instance();
  r.Register<SuperScrollTableWrapper>("SuperScrollTableWrapper", "MonoBehaviour")
      .Field("maxItemCount", &SuperScrollTableWrapper::maxItemCount)
      .Field("padding", &SuperScrollTableWrapper::padding);
  r.Register<SuperScrollListWrapper>("SuperScrollListWrapper", "MonoBehaviour");
  r.Register<SuperScrollTableFacade>("SuperScrollTableFacade", "MonoBehaviour");
  r.Register<SuperScrollListFacade>("SuperScrollListFacade", "MonoBehaviour");
  r.Register<SuperScrollTableAndListFacade>("SuperScrollTableAndListFacade", "MonoBehaviour");
  r.Register<UIWrapContentDownToUp>("UIWrapContentDownToUp", "UIWrapContent");
  // Just the three tuning values are registered as fields; page count, page width and the two
  // modes reach a DragPage through SetData. The strings stand apart from the C++ names, so
  // renaming a member does not change the name it is registered under.
  r.Register<DragPage>("DragPage", "MonoBehaviour")
      .Field("duration", &DragPage::duration)
      .Field("pageOffWidth", &DragPage::pageOffWidth)
      .Field("autoSpace", &DragPage::autoSpace);
  r.Register<UIDragDragPage>("UIDragDragPage", "MonoBehaviour");
  r.Register<DragItem>("DragItem", "MonoBehaviour")
      .Field("type", &DragItem::type)
      .Field("offsetX", &DragItem::offsetX)
      .Field("dragDuration", &DragItem::dragDuration)
      .Field("isDrag", &DragItem::isDrag);
  r.Register<UIScrollView_Refresh>("UIScrollView_Refresh", "MonoBehaviour")
      .Method("FreshScrollView", [](UIScrollView_Refresh& c, const Args&) {
        c.FreshScrollView();
        return Value();
      }, 0);
}
