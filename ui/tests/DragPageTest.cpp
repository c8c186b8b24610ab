#include <string>
#include <vector>

#include "core/TimerManager.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UIScrollView.h"
#include "ui/lists2/DragPage.h"
#include "ui/tests/Lists2TestSupport.h"

namespace {

using engine::Input;
using engine::InputEvent;
using engine::UIScrollView;
using engine::Vector3;

// Five pages of 600 units; three page objects of 600 x 800 tagged "DragPage" with colliders, on a
// container at the screen's centre (screen point (540, 960) is UI point (0, 0)).
class DragPageTest : public lists2test::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    TimerManager::ResetForTests();
    UIScrollView::IsLock = false;
    auto panelGo = Panel("Pages", 1)->gameObject();
    clipPanel = panelGo->GetComponent<engine::UIPanel>();
    clipPanel->setClipping(engine::UIPanel::Clipping::SoftClip);
    container = Child(panelGo, "Container");
    for (int i = 0; i < 3; ++i) {
      auto p = Child(container, "page" + std::to_string(i), {0, 40, 0});
      p->setTag("DragPage");
      p->AddComponent<engine::BoxCollider>();
      auto w = p->AddComponent<engine::UIWidget>();
      w->autoResizeBoxCollider = true;
      w->SetDimensions(600, 800);
    }
    page = container->AddComponent<DragPage>();
  }
  void TearDown() override {
    UIScrollView::IsLock = false;
    TimerManager::ResetForTests();
    ListTest::TearDown();
  }
  void Start(int32_t current, bool loop = false, bool autoPlay = false) {
    Args panels{Value(clipPanel)};
    entity = DragPageEntity::Create(Value(panels), [this](const Args&) { ++ends; return Value(); },
                                    [this](const Args& a) {
                                      data.push_back(std::to_string(a[1].asInt32()) + "<" +
                                                     std::to_string(a[2].asInt32()));
                                      return Value();
                                    });
    page->SetDataLua(Value(std::static_pointer_cast<ScriptRef>(entity)), 5, 600, loop, autoPlay);
    page->SetPage(current);
    data.clear();
    ends = 0;
  }
  float X(int slot) { return page->pageList()[static_cast<size_t>(slot)].transform->localPosition().x; }
  // A touch drag starting at the screen centre: down, a first move past the drag threshold
  // (where the drag starts), then each later offset after `dt` seconds, then release.
  void Drag(std::vector<engine::Vector2> offsets, double dt, bool release = true) {
    Input::Inject(InputEvent::TouchDown(540, 960));
    Frame();
    Input::Inject(InputEvent::TouchMove(540 - 60, 960));
    Frame();
    for (auto o : offsets) {
      Input::Inject(InputEvent::TouchMove(480 + o.x, 960 + o.y));
      Frame(dt);
    }
    if (release) {
      Input::Inject(InputEvent::TouchUp());
      Frame();
    }
  }
  void Settle() { Frames(40, 1.0 / 60.0); }
  std::shared_ptr<engine::UIPanel> clipPanel;
  std::shared_ptr<engine::GameObject> container;
  std::shared_ptr<DragPage> page;
  std::shared_ptr<DragPageEntity> entity;
  std::vector<std::string> data;
  int ends = 0;
};

TEST_F(DragPageTest, ShowsThePagesAroundTheCurrentOne) {
  Start(2);
  page->SetPage(2);  // the same pages: no data calls, one end call
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(page->pagePos()[2], engine::Vector2(600, 40));
  EXPECT_EQ(page->pageList()[0].index, 1);
  EXPECT_EQ(page->pageList()[2].index, 3);
  EXPECT_EQ(page->CurrentPageTF()->gameObject()->name(), "page1");
  page->RefreshData();
  EXPECT_EQ(data, (std::vector<std::string>{"1<1", "2<2", "3<3"}));
  page->Adaptive(300, 200);
  EXPECT_EQ(page->pageList()[0].widget->width(), 300);
}

TEST_F(DragPageTest, FlipThresholds) {
  struct Case {
    float dx;
    double dt;
    int32_t page;
  } cases[] = {
      {-199, 0.3, 2},  // slow and short of 600 / 3: springs back
      {-200, 0.3, 3},  // slow, far enough: flips to the next page
      {-50, 0.1, 3},   // released within 0.4 s and beyond 10 units: flips
      {-8, 0.1, 2},    // quick but within 10 units: never flips
      {200, 0.3, 1},   // the other way: the previous page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    Start(2);
    Drag({{c.dx / 2, 0}, {c.dx, 0}}, c.dt, false);
    EXPECT_NEAR(X(1), c.dx, 1e-3f);  // the pages follow the pointer
    EXPECT_TRUE(UIScrollView::IsLock);
    Input::Inject(InputEvent::TouchUp());
    Frame();
    Settle();
    EXPECT_EQ(page->CurrentPage(), c.page);
    EXPECT_EQ(page->pageList()[1].index, c.page);
    EXPECT_EQ(X(0), -600);
    EXPECT_EQ(X(1), 0);
    EXPECT_EQ(X(2), 600);
    EXPECT_EQ(page->pageList()[0].index, c.page - 1);
    EXPECT_EQ(page->pageList()[2].index, c.page + 1);
    EXPECT_FALSE(page->isMoving());
    EXPECT_FALSE(UIScrollView::IsLock);
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(DragPageTest, TheEndsSpringBackWithoutLoop) {
  Start(0);
  Drag({{150, 0}, {300, 0}}, 0.3, false);
  EXPECT_EQ(X(0), -600);  // the left object stays still at the first page
  EXPECT_NEAR(X(1), 300, 1e-3f);
  EXPECT_NEAR(X(2), 900, 1e-3f);
  Input::Inject(InputEvent::TouchUp());
  Frame();
  Settle();
  EXPECT_EQ(page->CurrentPage(), 0);
  EXPECT_EQ(X(1), 0);

  Start(4);
  Drag({{-150, 0}, {-300, 0}}, 0.3, false);
  EXPECT_NEAR(X(0), -900, 1e-3f);
  EXPECT_EQ(X(2), 600);  // the right object stays still at the last page
  Input::Inject(InputEvent::TouchUp());
  Frame();
  Settle();
  EXPECT_EQ(page->CurrentPage(), 4);
}

TEST_F(DragPageTest, LoopModeWrapsAtTheEnds) {
  Start(0, true);
  EXPECT_EQ(page->pageList()[0].index, 4);
  Drag({{150, 0}, {300, 0}}, 0.3);
  Settle();
  EXPECT_EQ(page->CurrentPage(), 4);
  EXPECT_EQ(page->pageList()[2].index, 0);
  EXPECT_EQ(page->pageList()[0].index, 3);
}

TEST_F(DragPageTest, AButtonFlipPastAnEndShowsThePagesAroundTheNewOne) {
  struct Case {
    int32_t from;
    bool isLeft;
    bool loop;
    int32_t left, centre, right;
    std::vector<std::string> data;  // data calls from the flip on
  } cases[] = {
      // Without loop mode the slot coming in holds the hidden page 5 or -1: it gets the new
      // page before it slides in, and the end fills the other two.
      {4, true, false, -1, 0, 1, {"0<5", "-1<4", "1<3"}},
      {0, false, false, 3, 4, 5, {"4<-1", "3<1", "5<0"}},
      // Loop mode already shows the wrapped pages: only the far slot changes.
      {4, true, true, 4, 0, 1, {"1<3"}},
      {2, true, false, 2, 3, 4, {"4<1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.isLeft ? " left" : " right") + (c.loop ? " loop" : ""));
    Start(c.from, c.loop);
    page->SetPageTween(c.isLeft);
    Settle();
    EXPECT_FALSE(page->isMoving());
    EXPECT_EQ(page->CurrentPage(), c.centre);
    EXPECT_EQ(page->pageList()[0].index, c.left);
    EXPECT_EQ(page->pageList()[1].index, c.centre);
    EXPECT_EQ(page->pageList()[2].index, c.right);
    EXPECT_EQ(X(0), -600);
    EXPECT_EQ(X(1), 0);
    EXPECT_EQ(X(2), 600);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(DragPageTest, ASteepDragLeavesTheGestureToTheList) {
  Start(2);
  Drag({{-100, -100}, {-200, -200}}, 0.3, false);
  EXPECT_TRUE(page->isLock());
  EXPECT_FALSE(UIScrollView::IsLock);
  EXPECT_EQ(X(1), 0);  // never moved
  Input::Inject(InputEvent::TouchUp());
  Frame();
  Settle();
  EXPECT_EQ(page->CurrentPage(), 2);
  EXPECT_FALSE(page->isLock());
}

TEST_F(DragPageTest, AutomaticModeFlipsEveryAutoSpaceSeconds) {
  Start(0, false, true);
  ASSERT_NE(page->timeId(), -1);
  // Whole seconds in exact steps of 1/16 s; the timer service runs after each second.
  auto tick = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) {
      Frames(16, 0.0625);
      TimerManager::Instance().Update();
    }
  };
  tick(2);
  EXPECT_EQ(page->CurrentPage(), 0);
  tick(1);
  EXPECT_EQ(page->CurrentPage(), 1);
  // A button flip (once the automatic one has ended) postpones the next one by autoSpace.
  Frames(8, 0.0625);
  page->SetPageTween(true);
  Frames(8, 0.0625);
  EXPECT_EQ(page->CurrentPage(), 2);
  tick(2);
  EXPECT_EQ(page->CurrentPage(), 2);
  // An inactive container postpones too.
  container->SetActive(false);
  tick(5);
  EXPECT_EQ(page->CurrentPage(), 2);
  container->SetActive(true);
  tick(2);
  EXPECT_EQ(page->CurrentPage(), 2);
  tick(2);
  EXPECT_EQ(page->CurrentPage(), 3);
  const int32_t id = page->timeId();
  page->SetPage(3);  // a running timer is kept
  EXPECT_EQ(page->timeId(), id);
  page->Clear();
  EXPECT_EQ(page->timeId(), -1);
  EXPECT_EQ(page->pageList()[1].index, -1);
  tick(4);
  EXPECT_EQ(page->CurrentPage(), 3);
}

TEST_F(DragPageTest, ClearStopsListeningAndResetsThePages) {
  Start(2);
  page->Clear();
  EXPECT_EQ(data, (std::vector<std::string>{"-1<1", "-1<2", "-1<3"}));
  data.clear();
  Drag({{-150, 0}, {-300, 0}}, 0.3);
  Settle();
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(page->CurrentPage(), 2);
}

TEST_F(DragPageTest, CheckedErrors) {
  // No data callback.
  auto noData = DragPageEntity::Create(Value(), {}, {});
  EXPECT_THROW(page->SetData(noData, 5, 600, false, false), ScriptError);
  // An entity of another kind.
  EXPECT_THROW(page->SetDataLua(Value(3), 5, 600, false, false), ScriptError);
  EXPECT_THROW(DragPageEntity::Create(Value(7), {}, {}), ScriptError);
  // The clamp with no pages: lower bound first, then the upper one.
  Start(0);
  page->SetData(entity, 0, 600, false, false);
  page->SetPage(3);
  EXPECT_EQ(page->CurrentPage(), -1);
  page->SetPage(-2);
  EXPECT_EQ(page->CurrentPage(), 0);
}

TEST_F(DragPageTest, FewerThanThreePagesLogsAndIgnoresCalls) {
  auto two = Child(rootGo, "Two");
  Child(two, "a");
  Child(two, "b");
  engine::LogCapture log;
  auto broken = two->AddComponent<DragPage>();
  EXPECT_EQ(log.CountContaining("needs three page objects"), 1u);
  entity = DragPageEntity::Create(Value(), {}, [this](const Args&) {
    data.push_back("called");
    return Value();
  });
  broken->SetData(entity, 5, 600, false, true);
  broken->SetPage(1);
  broken->SetPageTween(true);
  broken->RefreshData();
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(broken->timeId(), -1);
}

}  // namespace

namespace {

// A control inside the centre page, drawn above it: drags on it reach the page only through
// the forwarder.
class UIDragDragPageTest : public DragPageTest {
 protected:
  std::shared_ptr<engine::GameObject> AddControl() {
    auto centre = page->pageList()[1].gameObject.lock();
    auto control = Child(centre, "Control");
    control->AddComponent<engine::BoxCollider>();
    auto w = control->AddComponent<engine::UIWidget>();
    w->autoResizeBoxCollider = true;
    w->SetDimensions(400, 400);
    w->setDepth(5);
    return control;
  }
};

TEST_F(UIDragDragPageTest, DragsOnAControlInsideAPageFlipIt) {
  Start(2);
  auto control = AddControl();
  Drag({{-150, 0}, {-300, 0}}, 0.3);
  Settle();
  EXPECT_EQ(page->CurrentPage(), 2);  // the control is no drag target of its own
  auto fwd = control->AddComponent<UIDragDragPage>();
  Frame();  // Start finds the page and the collider above
  EXPECT_EQ(fwd->mDragPage.lock(), page);
  EXPECT_EQ(fwd->mPage->name(), "page1");
  Drag({{-150, 0}, {-300, 0}}, 0.3);
  Settle();
  EXPECT_EQ(page->CurrentPage(), 3);
  // Disabled: the references go and nothing is forwarded.
  fwd->setEnabled(false);
  EXPECT_FALSE(fwd->mDragPage);
  fwd->setEnabled(true);  // enabled again after starting: set up anew
  EXPECT_EQ(fwd->mDragPage.lock(), page);
}

TEST_F(UIDragDragPageTest, AControlOutsideThePagesForwardsNothing) {
  Start(2);
  auto outsider = Child(rootGo, "Outsider");
  auto box = Child(outsider, "Box");
  box->AddComponent<engine::BoxCollider>();
  auto inner = Child(box, "Inner");
  auto fwd = inner->AddComponent<UIDragDragPage>();
  Frame();
  EXPECT_FALSE(fwd->mDragPage);
  EXPECT_EQ(engine::UICamera::onDragStart.size(), 1u);  // only the page's own handler
}

}  // namespace
