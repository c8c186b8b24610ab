/*
 * Checks the press, click and lock behaviour of three button components by calling their pointer
 * handlers directly and stepping time with Frames. Raycast results, sounds and the overlay pool
 * are supplied by the fixtures, so a test decides what a release hits and how much time has
 * passed. Expectations sit on both sides of a time limit, which means that changing a frame count
 * or step can move a check across it.
 */
#include <gtest/gtest.h>

#include "core/tests/CoreFakes.h"
#include "engine/canvas/CanvasUI.h"
#include "engine/canvas/EventSystem.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Animator.h"
#include "engine/render/Physics.h"
#include "engine/runtime/Log.h"
#include "engine/widgets/UIWidget.h"
#include "resources/PoolManager.h"
#include "ui/button/AnimatedButton.h"
#include "ui/button/ButtonLocker.h"
#include "ui/button/GameButton.h"

namespace {

class GameButtonTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    effects = std::make_shared<coretest::FakeEffects>();
    Services::SetEffects(effects);
    auto esGo = engine::GameObject::Create("EventSystem");
    es = esGo->AddComponent<engine::EventSystem>();
    // Reads hits at the time of the raycast, so a test changes what lies under the pointer just by
    // reassigning that list.
    es->raycastOverride = [this](const engine::PointerEventData&) {
      std::vector<engine::RaycastResult> out;
      for (auto& h : hits) {
        engine::RaycastResult r;
        r.gameObject = h;
        out.push_back(r);
      }
      return out;
    };
    go = engine::GameObject::Create("btn");
    go->AddComponent<engine::Image>();
    btn = go->AddComponent<GameButton>();
    btn->onEnableClick().AddListener([this] { events.push_back("enable"); });
    btn->onUnEnableClick().AddListener([this] { events.push_back("unenable"); });
  }
  // Runs a full press with 0.1 s between down and up. The hit list is replaced before the click,
  // because the click is where the release position counts.
  void Press(bool releaseOver) {
    engine::PointerEventData e;
    btn->OnPointerDown(e);
    Frames(5, 0.02);
    btn->OnPointerUp(e);
    hits.clear();
    if (releaseOver) hits.push_back(go);
    btn->OnPointerClick(e);
  }
  std::shared_ptr<coretest::FakeEffects> effects;
  std::shared_ptr<engine::EventSystem> es;
  std::vector<std::shared_ptr<engine::GameObject>> hits;
  std::shared_ptr<engine::GameObject> go;
  std::shared_ptr<GameButton> btn;
  std::vector<std::string> events;
};

TEST_F(GameButtonTest, PressAnimatesDownAndUpAndOnlyAReleaseOverTheGraphicClicks) {
  go->transform()->setLocalScale({2, 2, 2});
  // The button from SetUp was added while the scale was 1, so a new one is needed to start from 2.
  // The old one also records into events, but it receives no pointer calls here.
  btn = go->AddComponent<GameButton>();  // a second button takes this rest scale
  btn->onEnableClick().AddListener([this] { events.push_back("enable"); });
  engine::PointerEventData e;
  btn->OnPointerDown(e);
  EXPECT_TRUE(btn->GetButtonIsClick());
  Frames(3, 0.03);  // 0.06 s and more: at the press scale
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 1.9f);
  EXPECT_FALSE(btn->isPlay);
  btn->OnPointerUp(e);
  Frames(3, 0.03);
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 2);
  // hits has stayed empty since SetUp, so neither an event nor a sound may follow.
  btn->OnPointerClick(e);  // released away from the button: nothing hit
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(effects->sounds.empty());

  std::vector<int> order;
  btn->AddListener(Value(Callback([&](const Args& a) {
    // The button passes itself as the first argument to its listeners.
    EXPECT_EQ(a[0].asObject().get(), btn.get());
    order.push_back(1);
    return Value();
  })));
  btn->AddListener(Value(Callback([&](const Args&) {
    order.push_back(2);
    return Value();
  })));
  btn->OnPointerDown(e);
  hits = {go};
  btn->OnPointerClick(e);
  EXPECT_EQ(events, std::vector<std::string>{"enable"});
  // Listeners run in the order they were added.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(effects->sounds, std::vector<std::string>{"basic_hit_1"});
  EXPECT_TRUE(btn->isPressClick);
}

TEST_F(GameButtonTest, DisabledButtonPlaysTheSoundAndRaisesOnlyTheDisabledEvent) {
  btn->SetButtonEnable(false);
  int listened = 0;
  btn->AddListener(Value(Callback([&](const Args&) {
    ++listened;
    return Value();
  })));
  // The release is over the button, so the missing enable event comes from the disabled state and
  // not from a missed hit.
  Press(true);
  EXPECT_EQ(events, std::vector<std::string>{"unenable"});
  EXPECT_EQ(listened, 0);
  EXPECT_EQ(effects->sounds, std::vector<std::string>{"basic_hit_1"});
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 1);  // no animation
  // Clicks come straight after each other: the interval is recorded, never enforced.
  btn->SetButtonEnable(true);
  // Calls the click event directly, without a pointer press. events still holds the entry from the
  // disabled press, hence three entries below.
  btn->ExecuteClickEvent();
  btn->ExecuteClickEvent();
  EXPECT_EQ(events, (std::vector<std::string>{"unenable", "enable", "enable"}));
  EXPECT_EQ(listened, 2);
}

TEST_F(GameButtonTest, DuplicateListenerIsRefusedWithTheErrorLog) {
  engine::LogCapture log;
  // Both calls pass the same Value, which is what makes the second a duplicate.
  Value cb(Callback([](const Args&) { return Value(); }));
  btn->AddListener(cb);
  btn->AddListener(cb);
  EXPECT_EQ(btn->MsgListeners.size(), 1u);
  EXPECT_EQ(log.CountContaining("Listener is already exist."), 1u);
  btn->ClearAllListener();
  EXPECT_TRUE(btn->MsgListeners.empty());
}

TEST_F(GameButtonTest, DisablingStopsTheAnimationAtTheRestScaleAndDestroyedGraphicIsNoClick) {
  engine::PointerEventData e;
  btn->OnPointerDown(e);
  // A single 0.02 s frame ends before the 0.06 s press animation does, so disabling has to stop it
  // midway and restore the scale.
  Frame(0.02);
  btn->setEnabled(false);
  EXPECT_FALSE(btn->isPlay);
  EXPECT_FLOAT_EQ(go->transform()->localScale().x, 1);
  btn->setEnabled(true);
  engine::Object::DestroyImmediate(go->GetComponent<engine::Image>());
  // The raycast still reports the object, so this shows that a hit alone does not click once its
  // Image is gone.
  hits = {go};
  btn->OnPointerClick(e);
  EXPECT_TRUE(events.empty());
}

class AnimatedButtonTest : public coretest::CoreTest {};

TEST_F(AnimatedButtonTest, PrimaryPressTriggersPressedAndClicksAfterTheDelay) {
  auto go = engine::GameObject::Create("anim");
  auto ctrl = std::make_shared<engine::AnimatorController>();
  ctrl->AddLayer("Base");
  ctrl->AddState(0, "Idle", nullptr);
  // CheckPlayExit is tested against this state, so its name matters; neither state needs a motion.
  ctrl->AddState(0, "Exit", nullptr);
  auto anim = go->AddComponent<engine::Animator>();
  anim->setRuntimeAnimatorController(ctrl);
  auto b = go->AddComponent<AnimatedButton>();
  int clicks = 0;
  b->onClick().AddListener([&] { ++clicks; });
  engine::PointerEventData right;
  right.button = engine::PointerEventData::InputButton::Right;
  b->OnPointerDown(right);
  // Waits 0.2 s, well past the click delay, so a click started by the right button would have
  // shown up.
  Frames(10, 0.02);
  EXPECT_EQ(clicks, 0);
  engine::PointerEventData left;
  b->OnPointerDown(left);
  // Four frames reach 0.08 s without a click and two more reach 0.12 s with one, which brackets
  // the delay.
  Frames(4, 0.02);
  EXPECT_EQ(clicks, 0);
  Frames(2, 0.02);
  EXPECT_EQ(clicks, 1);
  b->interactable = false;
  b->OnPointerDown(left);
  Frames(10, 0.02);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->CheckPlayExit());
  anim->Play("Exit", 0);
  EXPECT_TRUE(b->CheckPlayExit());
}

class ButtonLockerTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    coretest::CoreTest::SetUp();
    // The pool outlives a single test, so it is reset before and after; a leftover overlay would
    // spoil the PoolCount checks.
    PoolManager::ResetForTests();
  }
  void TearDown() override {
    PoolManager::ResetForTests();
    coretest::CoreTest::TearDown();
  }
  // A pooled overlay 100 high, and a button of the given size with a box collider.
  std::shared_ptr<engine::GameObject> Button(int w, int h, int pivot = 4, bool collider = true) {
    auto overlay = engine::GameObject::Create("Common/Locker");
    overlay->AddComponent<engine::UIWidget>()->SetDimensions(100, 100);
    // Each call adds one overlay to the pool, which Lock can then take for the button.
    PoolManager::Instance().AddToPool(ButtonLocker::kLocker, overlay);
    auto go = engine::GameObject::Create("button");
    auto wgt = go->AddComponent<engine::UIWidget>();
    wgt->SetDimensions(w, h);
    wgt->setPivotIndex(pivot);
    if (collider) go->AddComponent<engine::BoxCollider>();
    return go;
  }
};

TEST_F(ButtonLockerTest, OverlayPlacementAndAutomaticScale) {
  struct Case {
    int w, h, pivot;
    float ox, oy;
    engine::Vector3 pos;
    float scale;
  };
  // The overlay is centred on the widget whatever its pivot: for 100 by 60, pivot 0 puts the
  // centre at (50, -30) and pivot 8 at (-50, 30), where offset 1 gives -49. The scale 0.48 equals
  // 0.8 * 60 / 100, while height 200 expects 1.0 and not the 1.6 of the same product.
  for (const Case& c : {Case{100, 60, 4, 0, 0, {0, 0, 0}, 0.48f}, Case{100, 200, 4, 5, 7, {5, 7, 0}, 1.0f},
                        Case{100, 60, 0, 0, 0, {50, -30, 0}, 0.48f}, Case{100, 60, 8, 1, 0, {-49, 30, 0}, 0.48f}}) {
    auto go = Button(c.w, c.h, c.pivot);
    auto locker = ButtonLocker::Get(go);
    EXPECT_EQ(ButtonLocker::Get(go), locker);
    locker->Lock(c.ox, c.oy, -1, -1, 0);
    auto overlay = locker->goLocker.lock();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_EQ(overlay->transform()->parent(), go->transform());
    EXPECT_EQ(overlay->transform()->localPosition(), c.pos) << c.h << " pivot " << c.pivot;
    EXPECT_FLOAT_EQ(overlay->transform()->localScale().x, c.scale) << c.h;
    EXPECT_EQ(overlay->GetComponent<engine::UIWidget>()->depth(), 99);
    EXPECT_FALSE(go->GetComponent<engine::BoxCollider>()->enabled());
    EXPECT_TRUE(locker->IsLocked());
    Frames(5, 0.5);
    EXPECT_TRUE(locker->IsLocked());  // no time: locked until told
    locker->UnLock(false);
    EXPECT_TRUE(go->GetComponent<engine::BoxCollider>()->enabled());
    // The overlay is back in the pool after unlocking. The reset that follows lets the next case
    // start with just its own overlay.
    EXPECT_EQ(PoolManager::Instance().PoolCount(ButtonLocker::kLocker), 1u);
    PoolManager::ResetForTests();
  }
}

TEST_F(ButtonLockerTest, DelayedOverlayAndTimedUnlockSequence) {
  auto go = Button(100, 60);
  auto locker = ButtonLocker::Get(go);
  locker->Lock(0, 0, -1, 2, 0.5f);
  auto overlay = locker->goLocker.lock();
  ASSERT_TRUE(overlay);
  EXPECT_FALSE(overlay->activeSelf());
  // The overlay delay is 0.5 s: still hidden at 0.4 s, shown at 0.6 s.
  Frames(4, 0.1);
  EXPECT_FALSE(overlay->activeSelf());
  Frames(2, 0.1);
  EXPECT_TRUE(overlay->activeSelf());
  // Twenty frames in total, so the 2 s lock time counts from Lock and not from the moment the
  // overlay appears, which would end it at 2.5 s.
  Frames(14, 0.1);  // 2.0 s
  EXPECT_TRUE(locker->IsLocked() == false);
  EXPECT_TRUE(go->GetComponent<engine::BoxCollider>()->enabled());
  EXPECT_EQ(PoolManager::Instance().PoolCount(ButtonLocker::kLocker), 1u);
  EXPECT_FALSE(overlay->activeSelf());
}

TEST_F(ButtonLockerTest, LowWidgetSkipsPlacementButKeepsTheTimedUnlock) {
  // A height of 0 leaves nothing to fit the overlay to, so the offset (3, 3) and depth 99 are not
  // applied.
  auto go = Button(100, 0);
  auto locker = ButtonLocker::Get(go);
  locker->Lock(3, 3, -1, 2, 0);
  auto overlay = locker->goLocker.lock();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_NE(overlay->GetComponent<engine::UIWidget>()->depth(), 99);
  // Still locked at 1.9 s and unlocked by 2.1 s, so the timer runs even though placement was
  // skipped.
  Frames(19, 0.1);
  EXPECT_TRUE(locker->IsLocked());
  Frames(2, 0.1);
  EXPECT_FALSE(locker->IsLocked());

  // Without a time it stays locked until UnLock or disabling.
  locker->Lock(0, 0, -1, -1, 0);
  // Three seconds is longer than the earlier 2 s lock, so this also shows that the old time is not
  // carried over.
  Frames(30, 0.1);
  EXPECT_TRUE(locker->IsLocked());
  locker->setEnabled(false);
  EXPECT_FALSE(locker->IsLocked());
  EXPECT_TRUE(go->GetComponent<engine::BoxCollider>()->enabled());
}

TEST_F(ButtonLockerTest, MissingColliderAndDestroyedOverlay) {
  engine::LogCapture log;
  auto bare = Button(100, 60, 4, false);
  auto l1 = ButtonLocker::Get(bare);
  l1->Lock(0, 0, -1, 2, 0);
  l1->LockByTime(1);
  EXPECT_FALSE(l1->IsLocked());
  // Lock and LockByTime each log the skip once, and neither leaves the button locked.
  EXPECT_EQ(log.CountContaining("No BoxCollider Skip"), 2u);

  auto go = Button(100, 60);
  auto locker = ButtonLocker::Get(go);
  locker->Lock(0, 0, -1, -1, 0);
  // Destroys the overlay while the lock is held; locking again and unlocking must still work and
  // give the collider back.
  engine::Object::DestroyImmediate(locker->goLocker.lock());
  locker->Lock(0, 0, -1, -1, 0);  // the dead overlay is replaced (none left in the pool: none)
  EXPECT_TRUE(locker->IsLocked());
  locker->UnLock(false);
  EXPECT_FALSE(locker->IsLocked());
  EXPECT_TRUE(go->GetComponent<engine::BoxCollider>()->enabled());

  // A timed lock disables the collider at once and ends by itself: 0.6 s pass against the 0.5 s
  // asked for.
  locker->LockByTime(0.5f);
  EXPECT_FALSE(go->GetComponent<engine::BoxCollider>()->enabled());
  Frames(6, 0.1);
  EXPECT_FALSE(locker->IsLocked());
}

}  // namespace
