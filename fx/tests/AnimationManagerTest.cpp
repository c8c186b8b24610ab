// Sprite-sheet animation: the frame clock, the sheet caches, the manager's pool, list walk and
// load resumption, and SimpleAnimation showing the frames of a sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/Global.h"
#include "core/Message.h"
#include "core/MsgCMD.h"
#include "core/tests/CoreFakes.h"
#include "engine/object/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Log.h"
#include "fx/AnimationManager.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "fx/FxBindings.h"
#include "fx/FxServices.h"
#include "fx/SimpleAnimation.h"
#include "fx/tests/FxTestSupport.h"
#include "resources/ResourceManager.h"

namespace {

// Checks sprite-sheet animation from the bare frame clock up to Lua scripts. Sheet registers a
// small "army" sheet with the resource manager; tests then play its sequences by action and
// facing, step time by hand and compare the frame number or the sprite on the renderer. Error logs
// are gathered in a list for the whole test, so a case can demand exactly one error or none. Steps
// are mostly 0.125 s, one frame at 8 fps and exact in binary, so repeated sums land on frame
// boundaries without rounding.
class AnimationTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    fxtest::FxTest::SetUp();
    Global::isLog = true;
    // The listener captures this fixture, so its id is kept and TearDown removes it before the
    // fixture is destroyed.
    logId = engine::Debug::AddLogMessageReceived([this](const std::string& c, const std::string&, engine::LogType t) {
      if (t == engine::LogType::Error) errors.push_back(c);
    });
  }
  void TearDown() override {
    engine::Debug::RemoveLogMessageReceived(logId);
    fxtest::FxTest::TearDown();
  }
  // A 64x64 sheet "army": frames f1..f4, Walk facing 3 at 8 fps (one frame name missing when
  // `gap`), Stand facing 3 with 2 frames, Run facing 1 at frame rate 0.
  std::shared_ptr<SpriteAtlas> Sheet(bool gap = false) {
    auto atlas = std::make_shared<SpriteAtlas>("army");
    atlas->texture = std::make_shared<engine::Texture2D>(64, 64);
    for (int i = 1; i <= 4; ++i) {
      auto d = std::make_shared<SpriteData>();
      d->name = "f" + std::to_string(i);
      // The frames lie side by side at x 0, 16, 32 and 48. The offset 2 and source width 20 differ
      // from the cut width 16, so the pivot test exercises the trimming sum: (20 * 0.5 - 2) / 16 =
      // 0.5.
      d->x = (i - 1) * 16, d->y = 0, d->w = 16, d->h = 16, d->ox = 2, d->oy = 0, d->sw = 20, d->sh = 16;
      atlas->datas.push_back(d);
    }
    // totalFrame is the number of names listed, so a name the sheet lacks still takes up a frame
    // of the sequence.
    auto seq = [&](const char* name, int32_t rate, std::vector<std::string> frames) {
      auto a = std::make_shared<AnimationData>();
      a->name = name, a->frameRate = rate, a->totalFrame = static_cast<int32_t>(frames.size()), a->frames = frames;
      atlas->animations.push_back(a);
    };
    // A sequence name is the action number, an underscore and the facing: Walk facing 3 is "2_3",
    // Stand facing 3 is "1_3" and Run facing 1 is "3_1".
    seq("2_3", 8, {"f1", gap ? "missing" : "f2", "f3", "f4"});
    seq("1_3", 8, {"f1", "f2"});
    seq("3_1", 0, {"f1", "f2"});
    // The sheet counts as loaded once it is attached to this record; playing an id without one
    // leaves the animation waiting.
    auto rc = ResourceManager::Instance().AddNew("army", "SpriteAtlas");
    ResourceManager::Instance().AddSprite(rc, atlas);
    return atlas;
  }
  std::shared_ptr<engine::Sprite> Shown(const SimpleAnimation& a) { return a.mRenderer.lock()->sprite(); }
  // at() throws on an unknown name, and the sprite is null until a sequence using that frame has
  // been fetched, so tests call this after Play. The overload would hide the base class's
  // Frame(dt), hence the using declaration below.
  std::shared_ptr<engine::Sprite> Frame(const SpriteAtlas& s, const char* name) { return s.dataDic.at(name)->sprite; }
  using fxtest::FxTest::Frame;

  std::vector<std::string> errors;
  int logId = 0;
};

TEST_F(AnimationTest, ClockStepsFramesCountsPlaysAndHoldsTheLastFrame) {
  AnimationEntity e;
  e.SetData(0.125f, 4, 1, 1, 0);
  // The list begins with the frame before any tick, so five ticks give six entries. The third tick
  // reaches frame 4, and with one play allowed the last two stay there.
  std::vector<int32_t> shown{e.currentFrame};
  for (int i = 0; i < 5; ++i) shown.push_back(e.GetFrame(0.125f));
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 3, 4, 4, 4}));
  EXPECT_EQ(e.currentPlayCount, 1);

  // One long tick jumps to the frame the elapsed time gives; frameTime snaps to its start.
  AnimationEntity l;
  l.SetData(0.125f, 4, 10, 1, 0);  // startTime = -0.125
  // 0.3 s holds two whole steps of 0.125 s, so frame 1 becomes 3, and frameTime is 2 * 0.125 =
  // 0.25 with the remaining 0.05 dropped.
  EXPECT_EQ(l.GetFrame(0.3f), 3);
  EXPECT_FLOAT_EQ(l.frameTime, 0.25f);

  // The call frame is re-armed each cycle: 3, 7, 11.
  AnimationEntity c;
  // The huge play count keeps the clock cycling. curCallFrame counts on across cycles, so each
  // time it is reached it grows by the 4 frames of the sequence.
  c.SetData(0.125f, 4, std::numeric_limits<int32_t>::max(), 1, 3);
  std::vector<int32_t> due;
  for (int i = 0; i < 8; ++i) {
    c.GetFrame(0.125f);
    // Only changes are recorded, so eight ticks, two full cycles, leave three entries.
    if (due.empty() || due.back() != c.curCallFrame) due.push_back(c.curCallFrame);
  }
  EXPECT_EQ(due, (std::vector<int32_t>{3, 7, 11}));
}

TEST_F(AnimationTest, BadClockSettingsLogAndKeepTheFrameAndInfiniteSpaceNeverAdvances) {
  struct Case {
    float space;
    int32_t total;
    bool logs;
  };
  // NaN needs its own case because comparisons such as space <= 0 are false for it. Infinity is a
  // legal setting that means the frame is held, so it must not log.
  const Case cases[] = {{0.1f, 0, true},
                        {0.0f, 4, true},
                        {-1.0f, 4, true},
                        {std::nanf(""), 4, true},
                        {std::numeric_limits<float>::infinity(), 4, false}};
  for (const auto& c : cases) {
    errors.clear();
    AnimationEntity e;
    // Starting on frame 2 shows that the clock keeps the frame it was given and does not fall back
    // to 1.
    e.SetData(c.space, c.total, 1, 2, 0);
    EXPECT_EQ(errors.size(), c.logs ? 1u : 0u) << c.space << " " << c.total;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.GetFrame(10.0f), 2);
    EXPECT_EQ(e.currentPlayCount, 0);
  }
  // Lua's plain runner with space 0 and no frames.
  BaseAnimation plain;
  plain.Play(0.0f, 0, 1, 0, 0);
  plain.Update(0.1f);
  EXPECT_EQ(plain.CurrentFrame(), 0);
}

TEST_F(AnimationTest, CacheBuildsCentredSpritesOncePerSequence) {
  // With the gap, Walk lists "missing" in place of f2. That serves two checks below: the null
  // entry, and f2 staying without a sprite because no fetched sequence uses it.
  auto sheet = Sheet(true);
  auto& mgr = AnimationManager::Instance();
  EXPECT_FALSE(mgr.GetAnimationCache("nothing"));
  auto cache = mgr.GetAnimationCache("army");
  ASSERT_TRUE(cache);
  EXPECT_EQ(mgr.GetAnimationCache("army"), cache);
  EXPECT_FALSE(cache->GetSpriteDatas(ActionType::Dead, 3));  // no such sequence
  auto list = cache->GetSpriteDatas(ActionType::Walk, 3);
  ASSERT_TRUE(list);
  // The same pointer on the second call shows that the list is kept and not built again.
  EXPECT_EQ(cache->GetSpriteDatas(ActionType::Walk, 3), list);
  ASSERT_EQ(list->size(), 4u);
  // The null keeps its place, so the later frames do not shift: f3 is still entry 2.
  EXPECT_FALSE((*list)[1]);  // a name the sheet lacks
  auto s = (*list)[0]->sprite;
  ASSERT_TRUE(s);
  EXPECT_FLOAT_EQ(s->pivotNormalized().x, (20 * 0.5f - 2) / 16);
  EXPECT_FLOAT_EQ(s->pivotNormalized().y, 0.5f);
  EXPECT_FLOAT_EQ(s->pixelsPerUnit(), 100.0f);
  EXPECT_FALSE(sheet->dataDic.at("f2")->sprite);  // sprites are cut only for the frames of a played sequence

  // Removing the animation drops the cache, empties the sheet's dataDic and releases the resource
  // together, so a later fetch cannot find stale frames.
  mgr.RemoveAnimation("army");
  EXPECT_TRUE(mgr.aniCacheDic.empty());
  EXPECT_TRUE(sheet->dataDic.empty());
  EXPECT_FALSE(ResourceManager::Instance().HasResource("army"));
  mgr.RemoveAnimation("army");  // no cache: still releases, no fault
}

TEST_F(AnimationTest, SimpleAnimationCompletesOnceOnTheLastFrameAndHoldsIt) {
  auto sheet = Sheet();
  auto a = AnimationManager::Instance().Create(true);
  auto go = a->ATransform()->gameObject();
  EXPECT_EQ(go->name(), "Animation");
  EXPECT_EQ(a->mRenderer.lock()->sortingLayerName, "Animation");
  int complete = 0, toFrame = 0;
  a->setPlayComplete([&](const Value&) { ++complete; });
  a->setPlayToFrame([&](const Value&) { ++toFrame; });
  // Hidden first, so that the activeSelf check after Play proves that Play shows the object again.
  go->SetActive(false);
  a->Play("army", ActionType::Walk, 3, true, 1, FrameType::First, 4);  // callFrame == total: never fires
  EXPECT_TRUE(go->activeSelf());
  std::vector<std::shared_ptr<engine::Sprite>> shown;
  // Updates 1 to 3 show f2, f3 and f4, and completion comes on arriving at f4. The other three
  // updates hold that sprite and must not call back again, since isPlay is already false.
  for (int i = 0; i < 6; ++i) {
    a->Update(0.125f);
    shown.push_back(Shown(*a));
  }
  EXPECT_EQ(shown[0], Frame(*sheet, "f2"));
  EXPECT_EQ(shown[2], Frame(*sheet, "f4"));
  EXPECT_EQ(shown[5], Frame(*sheet, "f4"));
  EXPECT_TRUE(a->mRenderer.lock()->flipX);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(toFrame, 0);
  EXPECT_FALSE(a->isPlay);

  // A plain runner has no guard: completion repeats on every Update.
  int again = 0;
  BaseAnimation plain([&](const Value&) { ++again; });
  // Two frames and one play: the first update already reaches the last frame, so all four updates
  // report completion.
  plain.Play(0.125f, 2, 1, 1, 0);
  for (int i = 0; i < 4; ++i) plain.Update(0.125f);
  EXPECT_EQ(again, 4);
}

TEST_F(AnimationTest, PlayToFrameFiresOncePerCycleAndRandomStartsBeforeTheLastFrame) {
  Sheet();
  auto a = AnimationManager::Instance().Create(false);
  int toFrame = 0;
  a->setPlayToFrame([&](const Value&) { ++toFrame; });
  a->Play("army", ActionType::Walk, 3, false, 3, FrameType::First, 2);
  // Frame 1 shows before the first update, so three cycles of 4 frames need 3 * 4 - 1 = 11
  // updates. Frame 2 comes up on updates 1, 5 and 9, which gives the three calls.
  for (int i = 0; i < 11; ++i) a->Update(0.125f);  // three cycles
  EXPECT_EQ(toFrame, 3);

  // Stand has two frames and a random start leaves out the last, so frame 1 is the sole choice.
  // The loop repeats because a single draw could give 1 by luck.
  for (int i = 0; i < 20; ++i) {
    a->Play("army", ActionType::Stand, 3, false, 1, FrameType::Random, 0);
    EXPECT_EQ(a->CurrentFrame(), 1);
  }
}

TEST_F(AnimationTest, DirectionKeepsTheClockActionRestartsItAndFrameRateZeroHolds) {
  auto sheet = Sheet();
  auto a = AnimationManager::Instance().Create(true);
  a->Play("army", ActionType::Walk, 3, false, 100, FrameType::First, 0);
  a->Update(0.125f);
  a->Update(0.125f);
  EXPECT_EQ(a->CurrentFrame(), 3);
  // A facing without a sequence must not clear the list, or the animation would lose its four
  // frames in mid-play.
  a->setDirection(9);  // no such sequence: frames stay
  EXPECT_EQ(a->CurrentFrame(), 3);
  EXPECT_EQ(a->frames->size(), 4u);
  a->setDirection(3);  // the list again, the clock runs on
  EXPECT_EQ(a->CurrentFrame(), 3);
  a->Update(0.125f);
  EXPECT_EQ(a->CurrentFrame(), 4);
  // The facing stays at 3, so this picks "1_3" with its two frames. The clock has to restart
  // because frame 4 would lie outside the shorter list.
  a->setAction(ActionType::Stand);  // restarts the clock at frame 1 (FrameType First)
  EXPECT_EQ(a->CurrentFrame(), 1);
  EXPECT_EQ(a->frames->size(), 2u);

  // This overload names no sheet and goes on using "army". Five updates of 1 s leave the frame at
  // 1, and the hold must not be logged as an error.
  a->Play(ActionType::Run, 1, false, 1, FrameType::First, 0);  // frame rate 0: infinite space
  for (int i = 0; i < 5; ++i) a->Update(1.0f);
  EXPECT_EQ(a->CurrentFrame(), 1);
  EXPECT_TRUE(errors.empty());
  (void)sheet;
}

TEST_F(AnimationTest, OutOfRangeFramesAndAnUnloadedSheetLeaveTheSpriteAlone) {
  auto sheet = Sheet();
  auto a = AnimationManager::Instance().Create(true);
  a->Play("army", ActionType::Walk, 3, false, 100, FrameType::First, 0);
  a->Update(0.125f);
  const auto before = Shown(*a);
  ASSERT_TRUE(before);
  Frame(0.5);  // real time moves on, so the stop records a time and Play resumes
  a->Stop(0);  // frame 0: outside the list
  a->Play();
  // 0.01 s is shorter than a frame, so the clock stays on frame 0, which has no entry in the list,
  // and the renderer keeps its sprite.
  a->Update(0.01f);
  EXPECT_EQ(a->CurrentFrame(), 0);
  EXPECT_EQ(Shown(*a), before);

  auto waiting = AnimationManager::Instance().Create(true);
  auto sprite = Frame(*sheet, "f1");
  // A known sprite is set first, so that any write to the renderer while the sheet is absent would
  // show up in the comparison below.
  waiting->mRenderer.lock()->setSprite(sprite);
  waiting->Play("notloaded", ActionType::Walk, 3, false, 1, FrameType::First, 0);
  EXPECT_TRUE(waiting->ATransform()->gameObject()->activeSelf());
  waiting->Play();  // resume before the sheet loads: frames is none
  for (int i = 0; i < 3; ++i) waiting->Update(0.125f);
  EXPECT_EQ(Shown(*waiting), sprite);
  EXPECT_FALSE(waiting->frames);
}

TEST_F(AnimationTest, ManagerTicksPoolsRemovedAndResumesOnLoad) {
  auto sheet = Sheet();
  auto& mgr = AnimationManager::Instance();
  FxEffectsService service;
  auto a = mgr.Create(true);
  auto b = mgr.Create(true);
  a->Play("army", ActionType::Walk, 3, false, 100, FrameType::First, 0);
  b->Play("army", ActionType::Walk, 3, false, 100, FrameType::First, 0);
  mgr.Add(a);
  mgr.Add(b);
  mgr.Add(a);  // once only
  mgr.Add(nullptr);
  EXPECT_EQ(mgr.aniList, (std::vector<std::shared_ptr<SimpleAnimation>>{a, b}));
  EXPECT_TRUE(mgr.loadList.empty());  // their sheet is loaded
  // One frame of time and one walk take the animation from 1 to 2. Had the second Add of the same
  // object been accepted, it would have been ticked twice.
  Frame(0.125);
  service.UpdateAnimations();
  EXPECT_EQ(a->CurrentFrame(), 2);

  // Removal has two stages. Remove clears the state and moves the object under the pool at once;
  // the next walk takes it out of aniList, and after that it is found in the pool and inactive.
  mgr.Remove(b);
  EXPECT_FALSE(b->state);
  EXPECT_EQ(b->ATransform()->parent(), mgr.animationPool.lock());
  EXPECT_EQ(b->ATransform()->gameObject()->layer(), 0);
  service.UpdateAnimations();
  EXPECT_EQ(mgr.aniList.size(), 1u);
  ASSERT_EQ(mgr.pools.size(), 1u);
  EXPECT_FALSE(b->ATransform()->gameObject()->activeSelf());
  EXPECT_EQ(mgr.Create(true), b);  // reused from the pool

  // Waiting for the sheet: resumed on bus 1001 with its id, others stay.
  auto w = mgr.Create(true);
  w->Play("later", ActionType::Walk, 3, false, 1, FrameType::First, 0);
  auto other = mgr.Create(true);
  other->Play("else", ActionType::Walk, 3, false, 1, FrameType::First, 0);
  mgr.Add(w);
  mgr.Add(other);
  mgr.Add(w);
  EXPECT_EQ(mgr.loadList, (std::vector<std::shared_ptr<SimpleAnimation>>{w, other}));
  // The sheet is registered before the message goes out, because the handler fetches frames on
  // receipt. The atlas is still named "army", so the lookup goes by resource id and not by the
  // atlas name.
  auto rc = ResourceManager::Instance().AddNew("later", "SpriteAtlas");
  ResourceManager::Instance().AddSprite(rc, sheet);
  Message::Instance().Send(MsgCMD::LoadComplete, Args({Value("later")}));
  EXPECT_EQ(mgr.loadList, (std::vector<std::shared_ptr<SimpleAnimation>>{other}));
  EXPECT_TRUE(w->frames);
  EXPECT_TRUE(w->isPlay);

  // The object is fetched before Clear so that its destroyed flag can still be read afterwards.
  auto go = a->ATransform()->gameObject();
  mgr.Clear();
  EXPECT_TRUE(go->destroyed());
  EXPECT_TRUE(mgr.aniList.empty());
  EXPECT_TRUE(mgr.pools.empty());
}

TEST_F(AnimationTest, CallbacksMayClearOrAddToTheTickedListDuringUpdate) {
  Sheet();
  auto& mgr = AnimationManager::Instance();
  FxEffectsService service;
  auto a = mgr.Create(true);
  auto b = mgr.Create(true);
  auto added = mgr.Create(true);
  a->Play("army", ActionType::Stand, 3, false, 1, FrameType::First, 0);
  b->Play("army", ActionType::Walk, 3, false, 100, FrameType::First, 0);
  added->Play("army", ActionType::Walk, 3, false, 100, FrameType::First, 0);
  // a completes on its second frame and starts another animation from its callback.
  a->setPlayComplete([&](const Value&) { mgr.aniList.push_back(added); });
  // Set directly, without Add, so the third animation enters the list only through the callback.
  mgr.aniList = {a, b};
  Frame(0.125);
  // The callback's push_back may reallocate the vector in mid-walk, so the walk must not rely on
  // iterators into it and has to see the new length for the added animation to be ticked.
  service.UpdateAnimations();
  ASSERT_EQ(mgr.aniList.size(), 3u);
  EXPECT_EQ(added->CurrentFrame(), 2);  // ticked in the same walk
  EXPECT_EQ(b->CurrentFrame(), 2);

  // A completion that clears the manager: every object disposed, the walk ends cleanly.
  auto goB = b->ATransform()->gameObject();
  // Two frames and one play, so b completes on the next tick. The first animation has already
  // completed and will not push again.
  b->Play("army", ActionType::Stand, 3, false, 1, FrameType::First, 0);
  b->setPlayComplete([&](const Value&) { mgr.Clear(); });
  Frame(0.125);
  // The list becomes empty while b is being updated, so the walk has to check its position against
  // the new size before going on.
  service.UpdateAnimations();
  EXPECT_TRUE(mgr.aniList.empty());
  EXPECT_TRUE(goB->destroyed());
  EXPECT_FALSE(b->state);
  Frame(0.125);
  // A further tick after the clear must find nothing left to update.
  service.UpdateAnimations();
}

TEST_F(AnimationTest, AnimationMessageSendsTheObjectAndNumber) {
  struct Rec : IMessage {
    Args got;
    void RecvMsg(int32_t, const Args& d) override { got = d; }
  };
  auto rec = std::make_shared<Rec>();
  Message::Instance().Add(MsgCMD::AnimationEventMessage, rec);
  auto go = engine::GameObject::Create("Clip");
  go->AddComponent<AnimationMessage>()->SendMessage(7);
  ASSERT_EQ(rec->got.size(), 2u);
  EXPECT_EQ(rec->got.get(0).asObject(), go);
  EXPECT_EQ(rec->got.get(1).asInt32(), 7);
  // The message bus is shared through Instance(), so the receiver is taken off to keep it from
  // hearing messages sent by later tests.
  Message::Instance().Remove(MsgCMD::AnimationEventMessage, rec);
}

}  // namespace

namespace {

TEST_F(AnimationTest, LuaBuildsPlainRunnersAndDrivesSheetAnimations) {
  Sheet();
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  sets.RegisterAll(*lua);
  // Cleared after registration, so the count at the end covers the script alone.
  errors.clear();
  // In the Play call 2 is Walk and 3 the facing. Four updates give frames 2, 3, 4 and 4, and the
  // frame is read before Remove returns the object to the pool. The callbacks add 1 and 10, so the
  // total tells which of them ran.
  lua->doString(R"(
    done = 0
    local plain = BaseAnimation.New(function() done = done + 1 end)
    plain:Play(0, 0, 1, 0, 0)   -- a bad clock: logged, the frame stays
    plain:Update(0.1)
    bad = plain.CurrentFrame
    a = AnimationManager.Instance:Create(true)
    a.PlayComplete = function() done = done + 10 end
    a:Play("army", 2, 3, false, 1, 0, 0)
    for i = 1, 4 do a:Update(0.125) end
    shown = a.CurrentFrame
    AnimationManager.Instance:Remove(a)
  )");
  EXPECT_EQ(lua->doString("return bad").at(0).toInt32(), 0);
  EXPECT_EQ(lua->doString("return shown").at(0).toInt32(), 4);
  EXPECT_EQ(lua->doString("return done").at(0).toInt32(), 10);  // the bad clock never completes; the sheet once
  // The single error comes from the plain runner's zero settings; the sheet animation adds none.
  EXPECT_EQ(errors.size(), 1u);
  lua.reset();
}

}  // namespace
