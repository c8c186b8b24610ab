// The tip views, the restart dialog and the weak-network indicator, bound to the demo
// package's built-in templates and driven through a recording view service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/MsgCMD.h"
#include "engine/render/Physics.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISpriteAnimation.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"
#include "ui/TipView.h"
#include "ui/UIHelper.h"
#include "ui/UI_Reatart.h"
#include "ui/UI_WeakNetworkTips.h"
#include "ui/tests/UITestSupport.h"

using coretest::ErrorType;

namespace {

// Wraps a callback that adds one to the caller's counter. The counter is held by reference, so it
// must outlive every call a view may still make.
Value Counter(int& n) {
  return Value(Callback([&n](const Args&) {
    ++n;
    return Value();
  }));
}

// Adds a bounded wait to the shared UI fixture, for animations whose exact length the tests do not
// depend on.
class TipViewsTest : public uitest::UITest {
 protected:
  // Steps frames of 0.1 s until `done` or 10 s pass.
  void RunUntil(const std::function<bool()>& done) {
    // The condition is tested before each frame, so nothing is stepped if it already holds.
    // Running out of the 100 frames is not reported here; the caller has to assert the outcome
    // afterwards.
    for (int i = 0; i < 100 && !done(); ++i) Frame(0.1);
  }
};

TEST_F(TipViewsTest, TipPlacesItsTextRunsTheCallbackOnceAndHidesItself) {
  auto tip = Bind<TipView>("TipView");
  ASSERT_TRUE(tip);
  int calls = 0;
  // The data is read by position: the text, a flag, the vertical offset and the callback. The
  // offset of 120 becomes the local y of the moving node.
  view->Show("TipView", Args{Value("hello"), Value(false), Value(int32_t{120}), Counter(calls)});
  EXPECT_TRUE(tip->IsShow());
  EXPECT_EQ(tip->mLabelTips->text(), "hello");
  EXPECT_FLOAT_EQ(tip->mMove->localPosition().y, 120.0f);
  // The running animation is registered under the view's tween code, which is how a later show or
  // hide can be told apart from this one.
  EXPECT_TRUE(AniPlayManager::Instance().IsListed(tip->tweenCode));
  Frame(0.1);
  EXPECT_EQ(calls, 0);
  RunUntil([&] { return calls > 0; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(tip->IsShow());
  EXPECT_EQ(view->Count("Hide TipView"), 1u);
  // Three more seconds of frames show that the finished animation does not call back again.
  Frames(30, 0.1);
  EXPECT_EQ(calls, 1);
}

TEST_F(TipViewsTest, TipClosedEarlyNeverCallsBackAndAReshowReplacesTheAnimation) {
  auto tip = Bind<TipView>("TipView");
  ASSERT_TRUE(tip);
  int first = 0, second = 0;
  view->Show("TipView", Args{Value("a"), Value(false), Value(int32_t{0}), Counter(first)});
  // Kept because the second show overwrites it, and a different code is the evidence that a new
  // animation was started.
  const int32_t firstCode = tip->tweenCode;
  view->Hide("TipView");
  view->Show("TipView", Args{Value("b"), Value(true), Value(int32_t{-50}), Counter(second)});
  EXPECT_NE(tip->tweenCode, firstCode);
  // Waiting for the second callback lets well over one frame pass, in which the closed tip must
  // stay silent.
  RunUntil([&] { return second > 0; });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(TipViewsTest, CenterTipWithThreeElementsShowsWithoutCallbackAndRegistersAsTipView) {
  auto tip = Bind<TipViewCenter>("TipViewCenter");
  ASSERT_TRUE(tip);
  // Binding alone makes this registration; the view has not been shown yet.
  EXPECT_EQ(view->Count("AddToTipsView TipViewCenter"), 1u);
  auto anim = tip->mSpriteAnimation.lock();
  ASSERT_TRUE(anim);
  anim->RebuildSpriteList();
  // The sprite animation is run on before the show, so the frame index read after it tells whether
  // showing starts the animation from frame 0.
  anim->Advance(10.0f);
  // What the view manager shows when a waiting Lua view gives up.
  view->Show("TipViewCenter", Args{Value("unstable"), Value(false), Value(int32_t{0})});
  EXPECT_TRUE(tip->IsShow());
  EXPECT_EQ(tip->mLabelTips->text(), "unstable");
  EXPECT_FLOAT_EQ(tip->mMove->localPosition().y, 0.0f);
  EXPECT_EQ(anim->frameIndex(), 0);
  // The data has no fourth element, and this view takes that as no callback instead of raising an
  // index error.
  EXPECT_FALSE(tip->callBack);
  RunUntil([&] { return !tip->IsShow(); });
  EXPECT_EQ(view->Count("Hide TipViewCenter"), 1u);
}

TEST_F(TipViewsTest, BadTipAndRestartDataRaiseAndLeaveTheViewAsItWas) {
  auto tip = Bind<TipView>("TipView");
  auto dlg = Bind<UI_Reatart>("UI_Reatart");
  ASSERT_TRUE(tip && dlg);
  int calls = 0;
  // Puts known values in both views by calling them directly. The bad cases use other texts, so
  // even a partial write would show up against "kept" and "T".
  tip->Showing(Args{Value("kept"), Value(false), Value(int32_t{7}), Counter(calls)});
  dlg->Showing(Args{Value("T"), Value("M"), Counter(calls)});
  const int32_t code = tip->tweenCode;
  struct Case {
    const char* what;
    View* v;
    Args data;
    const char* error;
  };
  // Missing elements and null data both raise the index error, while a present element of the
  // wrong type raises the cast error. The text "5" is not parsed as a number.
  const Case cases[] = {
      {"tip null data", tip.get(), Args::Null(), "IndexOutOfRangeException"},
      {"tip two elements", tip.get(), Args{Value("x"), Value(false)}, "IndexOutOfRangeException"},
      {"tip y as text", tip.get(), Args{Value("x"), Value(false), Value("5"), Value()}, "InvalidCastException"},
      {"tip callback as int", tip.get(), Args{Value("x"), Value(false), Value(int32_t{1}), Value(int32_t{3})},
       "InvalidCastException"},
      {"restart two elements", dlg.get(), Args{Value("x"), Value("y")}, "IndexOutOfRangeException"},
      {"restart callback as text", dlg.get(), Args{Value("x"), Value("y"), Value("z")}, "InvalidCastException"},
  };
  // Nothing is restored between cases, and both views are checked each time. The data must
  // therefore be validated in full before the text, position, animation or callback is touched.
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorType([&] { c.v->Show(c.data); }), c.error) << c.what;
    EXPECT_EQ(tip->mLabelTips->text(), "kept") << c.what;
    EXPECT_FLOAT_EQ(tip->mMove->localPosition().y, 7.0f) << c.what;
    EXPECT_EQ(tip->tweenCode, code) << c.what;
    EXPECT_TRUE(tip->callBack) << c.what;
    EXPECT_EQ(dlg->LB_Title->text(), "T") << c.what;
    EXPECT_TRUE(dlg->callBack) << c.what;
  }
}

TEST_F(TipViewsTest, RestartDialogConfirmRunsTheCallbackOnceAndCloseNever) {
  auto dlg = Bind<UI_Reatart>("UI_Reatart");
  ASSERT_TRUE(dlg);
  // Calls the click handler directly instead of going through touch input, so a button can be
  // pressed even when its dialog is hidden.
  auto click = [&](const std::string& path) {
    auto go = dlg->GetChildGO(path);
    engine::UIEventListener::Get(go)->onClick(go);
  };
  int calls = 0;
  view->Show("UI_Reatart", Args{Value("Title"), Value(int32_t{42}), Counter(calls)});
  EXPECT_EQ(dlg->LB_Title->text(), "Title");
  // The message need not be a string: the integer 42 is shown as its text.
  EXPECT_EQ(dlg->LB_Text->text(), "42");
  EXPECT_EQ(view->Count("CreateBlurBackground UI_Reatart bg0"), 1u);
  click("BT_YES");
  // The second press still asks the service to hide the view, hence two hide records, but the
  // callback has been used up by the first.
  click("BT_YES");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(view->Count("Hide UI_Reatart"), 2u);
  EXPECT_FALSE(dlg->IsShow());

  int closed = 0;
  view->Show("UI_Reatart", Args{Value("T"), Value("M"), Counter(closed)});
  click("BG/BT_Close");
  EXPECT_FALSE(dlg->IsShow());
  // Shown again with a null callback after a close. Confirming must not run the callback left from
  // the closed dialog.
  view->Show("UI_Reatart", Args{Value("T"), Value("M"), Value()});
  click("BT_YES");
  EXPECT_EQ(closed, 0);
}

TEST_F(TipViewsTest, RestartDialogByScene) {
  auto fsm = std::make_shared<coretest::FakeFSM>();
  auto& lua = UseScript();
  int calls = 0;
  auto cb = [&calls] { ++calls; };

  // Scene 11: the reconnect now, the dialog 0.5 s later.
  fsm->state = 11;
  Global::sceneFSM = fsm;
  // The reconnect request goes out within this call, but neither the hide of the indicator nor the
  // dialog is recorded until the timer fires.
  UIHelper::ReatartCallBack1("t", "i", cb);
  EXPECT_EQ(lua.CountOf("SceneManager.SweetReConnect"), 1u);
  EXPECT_TRUE(view->journal.empty());
  // Timers are checked only when the manager is updated, so the clock is moved first. The two
  // steps reach 0.4 s and 0.6 s, either side of the 0.5 s delay.
  clock().Advance(0.4);
  TimerManager::Instance().Update();
  EXPECT_TRUE(view->journal.empty());
  clock().Advance(0.2);
  TimerManager::Instance().Update();
  EXPECT_EQ(view->journal, (std::vector<std::string>{"Hide UI_WeakNetworkTips", "Show UI_Reatart"}));
  EXPECT_EQ(fsm->state, 11);
  // No dialog is bound in this test, so the callback is taken from the recorded show data, where
  // it is the third element, and called by hand.
  view->lastData["UI_Reatart"].at(2).call(Args::Empty());
  EXPECT_EQ(calls, 1);

  // Scene 9: home first, then the dialog at once.
  view->journal.clear();
  fsm->state = 9;
  UIHelper::ReatartCallBack1("t", "i", cb);
  EXPECT_EQ(fsm->state, 2);
  EXPECT_EQ(view->journal, (std::vector<std::string>{"Hide UI_WeakNetworkTips", "Show UI_Reatart"}));
  // The callback is taken from the record itself, so this compares the title, the text and the
  // number of elements.
  EXPECT_EQ(view->lastData["UI_Reatart"], (Args{Value("t"), Value("i"), view->lastData["UI_Reatart"].at(2)}));

  // Any other scene, and no scene machine at all: the dialog at once, no callback given.
  for (bool withFsm : {true, false}) {
    view->journal.clear();
    fsm->state = 3;
    Global::sceneFSM = withFsm ? fsm : nullptr;
    UIHelper::ReatartCallBack1("t", "i", nullptr);
    EXPECT_EQ(view->journal, (std::vector<std::string>{"Hide UI_WeakNetworkTips", "Show UI_Reatart"}));
    EXPECT_TRUE(view->lastData["UI_Reatart"].at(2).isNull());
    EXPECT_EQ(fsm->state, 3);
  }
  // The count is still one after all the scenes, so only scene 11 asked for a reconnect.
  EXPECT_EQ(lua.CountOf("SceneManager.SweetReConnect"), 1u);
}

TEST_F(TipViewsTest, WeakNetworkBlocksTouchesOnlyWhileTheConnectionIsDown) {
  auto weak = Bind<UI_WeakNetworkTips>("UI_WeakNetworkTips");
  ASSERT_TRUE(weak);
  auto collider = weak->collider.lock();
  ASSERT_TRUE(collider);
  EXPECT_TRUE(weak->SP_Tips);
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{1})});
  // Each show adds its cause to a set, so the indicator now holds both 1 and 2. Cause 2 is the one
  // that switches the touch-blocking collider on.
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{2})});
  EXPECT_TRUE(collider->enabled());
  // Clearing cause 2 unblocks touches, but cause 1 remains and keeps the indicator up. It hides
  // when the last cause is cleared.
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{2})});
  EXPECT_TRUE(weak->IsShow());
  EXPECT_FALSE(collider->enabled());
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{3})});  // not raised
  EXPECT_TRUE(weak->IsShow());
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{1})});
  EXPECT_FALSE(weak->IsShow());
  EXPECT_EQ(view->Count("Hide UI_WeakNetworkTips"), 1u);
  EXPECT_TRUE(weak->weakTypes.empty());
}

TEST_F(TipViewsTest, WeakNetworkHiddenStillClearsCausesWithoutHiding) {
  auto weak = Bind<UI_WeakNetworkTips>("UI_WeakNetworkTips");
  ASSERT_TRUE(weak);
  auto collider = weak->collider.lock();
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{2})});
  EXPECT_TRUE(collider->enabled());
  UIHelper::ReatartCallBack1("t", "i", nullptr);  // hides the indicator
  EXPECT_FALSE(weak->IsShow());
  // Emptied so that the next check sees just what the message causes, not the hide and show made
  // by the restart call.
  view->journal.clear();
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{2})});
  EXPECT_TRUE(view->journal.empty());  // no hide of a hidden view
  EXPECT_TRUE(weak->weakTypes.empty());
  // Cause 1 alone leaves the collider off, which also shows that the earlier cause 2 did not
  // linger.
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{1})});
  EXPECT_FALSE(collider->enabled());
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{1})});
  EXPECT_FALSE(weak->IsShow());

  // Causes survive a hide and a later show; empty data only refreshes.
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{2})});
  view->Hide("UI_WeakNetworkTips");
  view->Show("UI_WeakNetworkTips", Args::Empty());
  EXPECT_TRUE(collider->enabled());
  EXPECT_EQ(weak->weakTypes, (std::set<int32_t>{2}));
}

TEST_F(TipViewsTest, WeakNetworkBadDataChangesNothingAndDisposeStopsListening) {
  auto weak = Bind<UI_WeakNetworkTips>("UI_WeakNetworkTips");
  ASSERT_TRUE(weak);
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{2})});
  // Showing with text where an integer is expected raises, whereas the same bad data arriving by
  // message is ignored.
  EXPECT_EQ(ErrorType([&] { weak->Show(Args{Value("2")}); }), "InvalidCastException");
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args::Empty());
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value("2")});
  // A different command is ignored even though its data names a cause that is currently raised.
  weak->RecvMsg(MsgCMD::NetMaskTag, Args{Value(int32_t{2})});
  EXPECT_EQ(weak->weakTypes, (std::set<int32_t>{2}));
  EXPECT_TRUE(weak->IsShow());

  // After disposal the message no longer reaches the view, so cause 2 stays in the set.
  weak->Dispose();
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{2})});
  EXPECT_EQ(weak->weakTypes, (std::set<int32_t>{2}));
  weak.reset();  // the bus keeps nothing of it
  Message::Instance().Send(MsgCMD::WeakNetworkTipsUIHideByType, Args{Value(int32_t{2})});
}

TEST_F(TipViewsTest, DestroyedTemplateObjectsAreSkipped) {
  auto tip = Bind<TipView>("TipView");
  auto dlg = Bind<UI_Reatart>("UI_Reatart");
  auto weak = Bind<UI_WeakNetworkTips>("UI_WeakNetworkTips");
  ASSERT_TRUE(tip && dlg && weak);
  // These parts are destroyed after binding but before the first show, so each view meets the loss
  // while showing. The views must test their references before use.
  engine::Object::DestroyImmediate(tip->mLabelTips.lock()->gameObject());
  engine::Object::DestroyImmediate(tip->tweenTf.lock()->gameObject());
  engine::Object::DestroyImmediate(dlg->mMask.lock()->gameObject());
  // Destroys the collider component alone; its object stays.
  engine::Object::DestroyImmediate(weak->collider.lock());
  view->Show("TipView", Args{Value("x"), Value(false), Value(int32_t{3}), Value()});
  EXPECT_TRUE(tip->IsShow());
  EXPECT_FLOAT_EQ(tip->mMove->localPosition().y, 3.0f);
  view->Show("UI_Reatart", Args{Value("T"), Value("M"), Value()});
  // With the mask object gone the blur background is still requested, with null in the place where
  // an intact dialog passes bg0.
  EXPECT_EQ(view->Count("CreateBlurBackground UI_Reatart null"), 1u);
  // Cause 2 would normally switch the collider on, so this show takes the path that needs the
  // destroyed component.
  view->Show("UI_WeakNetworkTips", Args{Value(int32_t{2})});
  EXPECT_TRUE(weak->IsShow());
}

}  // namespace
