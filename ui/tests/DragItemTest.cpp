/*
 * Checks rows whose item slides sideways on a swipe, with one open row per type. Tests call the
 * event handlers directly, run frames until the slide has ended, and compare the item's position,
 * the collider centre and the scroll lock. The open row of each type sits in the static
 * DragItem::tweenDic and the lock in the static UIScrollView::IsLock, so rows affect one another
 * and both are reset around each test. A type has to be registered with SetType before its rows
 * react.
 */
#include <string>
#include <vector>

#include "engine/runtime/Log.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UITweener.h"
#include "ui/lists2/DragItem.h"
#include "ui/tests/Lists2TestSupport.h"

namespace {

using engine::UIScrollView;
using engine::Vector2;
using engine::Vector3;

// Two rows of type Friend sliding by 150; each has a child "Item" and a button "Btn".
class DragItemTest : public lists2test::ListTest {
 protected:
  struct Row {
    std::shared_ptr<engine::GameObject> go, item, btn;
    std::shared_ptr<DragItem> drag;
  };
  void SetUp() override {
    ListTest::SetUp();
    DragItem::ResetForTests();
    UIScrollView::IsLock = false;
    DragItem::SetType(DragItemType::Friend);
    a = MakeRow("RowA");
    b = MakeRow("RowB");
  }
  void TearDown() override {
    DragItem::ResetForTests();
    UIScrollView::IsLock = false;
    ListTest::TearDown();
  }
  Row MakeRow(const std::string& name, int32_t type = DragItemType::Friend) {
    Row r;
    r.go = Child(rootGo, name);
    // The fractions are there to show how the start position is rounded.
    r.go->AddComponent<engine::BoxCollider>()->center = Vector3(10.7f, -20.9f, 0);
    r.item = Child(r.go, "Item");
    r.btn = Child(r.go, "Btn");
    r.drag = r.go->AddComponent<DragItem>();
    r.drag->Init(type, 150, Value(), r.btn, [this, name](const Args&) {
      clicks.push_back(name);
      return Value();
    });
    return r;
  }
  // Goes through the row's listener without any input events, in the order a real drag has: start,
  // then movement.
  void Swipe(const Row& r, Vector2 delta) {
    auto l = engine::UIEventListener::Get(r.go);
    l->onDragStart(r.go);
    l->onDrag(r.go, delta);
  }
  void Click(const Row& r) { engine::UIEventListener::Get(r.btn)->onClick(r.btn); }
  float X(const Row& r) { return r.item->transform()->localPosition().x; }
  Vector3 Centre(const Row& r) { return r.go->GetComponent<engine::BoxCollider>()->center; }
  // A third of a second, enough for a slide to finish.
  void Settle() { Frames(20, 1.0 / 60.0); }
  Row a, b;
  std::vector<std::string> clicks;
};

TEST_F(DragItemTest, OpensAndClosesWithTheScrollLock) {
  // Fractions are cut towards zero: 10.7 gives 10 and -20.9 gives -20, where rounding down would
  // give -21.
  EXPECT_EQ(a.drag->startColliderX, 10);
  EXPECT_EQ(a.drag->startColliderY, -20);
  Swipe(a, {-10, 0});
  // Lock, open row and collider change as soon as the swipe is accepted; only the item needs
  // frames to arrive.
  EXPECT_TRUE(UIScrollView::IsLock);
  EXPECT_TRUE(a.drag->isDraging);
  EXPECT_EQ(DragItem::tweenDic()[DragItemType::Friend], a.drag->dragItem());
  EXPECT_EQ(Centre(a), Vector3(10 - 150, -20, 0));
  Settle();
  EXPECT_EQ(X(a), -150);
  EXPECT_FALSE(a.drag->isDraging);
  EXPECT_TRUE(UIScrollView::IsLock);
  Swipe(a, {10, 0});
  Settle();
  EXPECT_EQ(X(a), 0);
  EXPECT_EQ(Centre(a), Vector3(10, -20, 0));
  EXPECT_FALSE(UIScrollView::IsLock);
  EXPECT_EQ(DragItem::tweenDic()[DragItemType::Friend], nullptr);
}

TEST_F(DragItemTest, GesturesThatDoNotCount) {
  // The delta is added to the start, so {0, -3} and {-10, 0} make a slope of 3 / 10, about 16.7
  // degrees. With -2.5 it is about 14.
  struct Case {
    const char* what;
    Vector2 start;
    Vector2 delta;
    bool isDrag;
  } cases[] = {
      {"too short", {0, 0}, {-4.9f, 0}, true},
      {"steeper than 15 degrees", {0, -3}, {-10, 0}, true},
      {"sliding switched off", {0, 0}, {-10, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    a.drag->isDrag = c.isDrag;
    a.drag->OnDragStartItem(a.go);
    // Set after the start handler so that the drag builds on this value.
    a.drag->dragPos = c.start;
    a.drag->OnDragItem(a.go, c.delta);
    Settle();
    EXPECT_EQ(X(a), 0);
    EXPECT_FALSE(UIScrollView::IsLock);
  }
  // 14 degrees still opens.
  a.drag->isDrag = true;
  a.drag->dragPos = {0, -2.5f};
  a.drag->OnDragItem(a.go, {-10, 0});
  Settle();
  EXPECT_EQ(X(a), -150);
}

TEST_F(DragItemTest, OneOpenRowPerType) {
  Swipe(a, {-10, 0});
  Settle();
  // Sliding the second row only closes the first.
  Swipe(b, {-10, 0});
  Settle();
  EXPECT_EQ(X(a), 0);
  EXPECT_EQ(X(b), 0);
  EXPECT_FALSE(UIScrollView::IsLock);
  // The first swipe on this row was used up closing the other, so opening takes a second one.
  Swipe(b, {-10, 0});
  Settle();
  EXPECT_EQ(X(b), -150);
  // A click while a row of the type is open only closes it.
  Click(a);
  Settle();
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(X(b), 0);
  // Nothing is open now, so the click reaches the callback at once, with no frames needed.
  Click(a);
  EXPECT_EQ(clicks, (std::vector<std::string>{"RowA"}));
}

TEST_F(DragItemTest, DisablingAnOpenRowSnapsItBack) {
  Swipe(a, {-10, 0});
  Settle();
  a.drag->setEnabled(false);
  // Checked without running a frame: disabling puts the row back at once instead of sliding it.
  EXPECT_EQ(X(a), 0);
  EXPECT_EQ(Centre(a), Vector3(10, -20, 0));
  EXPECT_FALSE(UIScrollView::IsLock);
  EXPECT_EQ(DragItem::tweenDic()[DragItemType::Friend], nullptr);
}

TEST_F(DragItemTest, RowsOfAnUnknownTypeLogAndDoNothing) {
  // SetUp registers only Friend, so this type has no entry.
  auto c = MakeRow("RowC", DragItemType::SpyReport);
  engine::LogCapture log;
  Swipe(c, {-10, 0});
  Click(c);
  Settle();
  EXPECT_EQ(X(c), 0);
  EXPECT_GE(log.CountContaining("was not set up"), 2u);
  // Uses count because operator[] would itself insert the missing key.
  EXPECT_EQ(DragItem::tweenDic().count(DragItemType::SpyReport), 0u);  // never inserted on read
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(c.drag->Reset());
}

TEST_F(DragItemTest, AnOpenRowDestroyedByOthersFreesItsType) {
  Swipe(a, {-10, 0});
  Settle();
  engine::Object::DestroyImmediate(a.go);
  // The destroyed row no longer counts as open, so there is nothing to close.
  EXPECT_FALSE(b.drag->Reset());
  EXPECT_FALSE(UIScrollView::IsLock);
  // One swipe is enough here; a row still held as open would have used it up.
  Swipe(b, {-10, 0});
  Settle();
  EXPECT_EQ(X(b), -150);
}

}  // namespace
