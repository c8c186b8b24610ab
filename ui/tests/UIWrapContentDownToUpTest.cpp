#include <string>
#include <vector>

#include "engine/object/TypeRegistry.h"
#include "ui/lists2/Lists2Types.h"
#include "ui/lists2/UIScrollView_Refresh.h"
#include "ui/lists2/UIWrapContentDownToUp.h"
#include "ui/tests/Lists2TestSupport.h"

namespace {

using engine::UIScrollView;
using engine::Vector3;

// Six 100 x 100 children "c0".."c5" on a vertical 400 x 400 region centred on the panel.
class UIWrapContentDownToUpTest : public lists2test::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    MakeScroll(UIScrollView::Movement::Vertical, {0, 0, 400, 400});
    wrap = content->AddComponent<UIWrapContentDownToUp>();
    wrap->itemSize = 100;
    for (int i = 5; i >= 0; --i) {  // created out of order: Init sorts by name
      auto c = Child(content, "c" + std::to_string(i), {0, -1000, 0});
      c->AddComponent<engine::UIWidget>();
    }
    wrap->onInitializeItem = [this](const std::shared_ptr<engine::GameObject>& go, int, int real) {
      filled.push_back(go->name() + ":" + std::to_string(real));
    };
  }
  float Y(const std::string& name) { return content->transform()->Find(name)->localPosition().y; }
  std::shared_ptr<UIWrapContentDownToUp> wrap;
  std::vector<std::string> filled;
};

TEST_F(UIWrapContentDownToUpTest, ChildZeroSitsLowestWithinABoundedRange) {
  wrap->minIndex = 0;
  wrap->maxIndex = 5;
  wrap->Init();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Y("c" + std::to_string(i)), 100.0f * i) << i;
  EXPECT_TRUE(view->restrictWithinPanel);  // c4 and c5 could not wrap below 0
  EXPECT_TRUE(content->transform()->Find("c2")->gameObject()->activeSelf());
  EXPECT_FALSE(content->transform()->Find("c3")->gameObject()->activeSelf());  // culled
  EXPECT_EQ(panel->clipOffset(), engine::Vector2(0, 0));
  EXPECT_EQ(panel->transform()->localPosition().y, 0);
  EXPECT_EQ(filled.size(), 6u);  // the update-all pass
}

TEST_F(UIWrapContentDownToUpTest, EqualRangeBoundsWrapWithoutLimit) {
  wrap->Init();
  EXPECT_EQ(Y("c5"), -100);
  EXPECT_EQ(Y("c4"), -200);
  EXPECT_FALSE(view->restrictWithinPanel);
  filled.clear();
  panel->setClipOffset({0, 400});  // the region moves up: low children wrap above
  EXPECT_EQ(Y("c5"), 500);
  EXPECT_EQ(Y("c0"), 600);
  EXPECT_EQ(Y("c4"), 400);
  EXPECT_FALSE(filled.empty());
  // The clip moves were taken over: one handler on the panel.
  EXPECT_EQ(panel->onClipMove.size(), 1u);
}

TEST_F(UIWrapContentDownToUpTest, UpdateAllChildsRefillsEveryChild) {
  wrap->Init();
  filled.clear();
  wrap->UpdateAllChilds();
  EXPECT_EQ(filled.size(), 6u);
}

TEST_F(UIWrapContentDownToUpTest, ScrollViewRefreshResetsTheViewWhenThePanelReanchors) {
  RegisterLists2Types();
  EXPECT_NE(engine::TypeRegistry::Instance().FindMethod("UIScrollView_Refresh", "FreshScrollView"), nullptr);
  auto row = Child(content, "row", {0, 0, 0})->AddComponent<engine::UIWidget>();
  row->SetDimensions(400, 2000);
  panel->gameObject()->AddComponent("UIScrollView_Refresh");
  view->MoveRelative({0, 300, 0});
  ASSERT_EQ(panel->transform()->localPosition().y, 300);
  panel->UpdateAnchors();
  EXPECT_NEAR(panel->transform()->localPosition().y, -800, 1e-3f);  // the content top (1000) at the region top (200)
  view->MoveRelative({0, 50, 0});
  panel->UpdateAnchors();
  EXPECT_NEAR(panel->transform()->localPosition().y, -800, 1e-3f);
}

}  // namespace
