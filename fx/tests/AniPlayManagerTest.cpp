// The timed UI animations: tween and clip records, the end callback once at the longest
// length, the watch list's flags and the root's tick, and the Lua glue.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tests/CoreFakes.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/object/GameObject.h"
#include "engine/render/Animation.h"
#include "engine/runtime/Time.h"
#include "engine/widgets/UITweener.h"
#include "fx/AniPlayManager.h"
#include "fx/FxBindings.h"
#include "fx/FxServices.h"
#include "fx/tests/FxTestSupport.h"

using coretest::ErrorType;
using engine::GameObject;

namespace {

class AniPlayManagerTest : public fxtest::FxTest {
 protected:
  AniPlayManager& player() { return AniPlayManager::Instance(); }
  // One frame, then the root's per-frame tick of the player.
  void Tick(double dt) {
    Frame(dt);
    service.UpdateAniPlay();
  }
  // Tweeners on the object itself: alpha 0.3 s after 0.2 s, position 0.6 s; a 2 s tweener on
  // a child, which the record does not take.
  std::shared_ptr<GameObject> Tweened() {
    auto go = GameObject::Create("Tip");
    auto a = go->AddComponent<engine::TweenAlpha>();
    a->setDuration(0.3f);
    a->delay = 0.2f;
    auto p = go->AddComponent<engine::TweenPosition>();
    p->setDuration(0.6f);
    p->to = {0, 100, 0};
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(go->transform(), false);
    child->AddComponent<engine::TweenScale>()->setDuration(2.0f);
    for (auto& tw : go->GetComponentsInChildren<engine::UITweener>(true)) tw->setEnabled(false);
    return go;
  }
  // A legacy animation with clips "open" (1 s) and "idle" (2 s, the default).
  std::shared_ptr<engine::Animation> Clipped() {
    auto anim = GameObject::Create("Panel")->AddComponent<engine::Animation>();
    anim->playAutomatically = false;
    anim->AddClip(std::make_shared<engine::AnimationClip>("open", 1.0f), "open");
    auto idle = std::make_shared<engine::AnimationClip>("idle", 2.0f);
    anim->setClip(idle);
    return anim;
  }
  FxEffectsService service;
};

TEST_F(AniPlayManagerTest, TweenCallbackRunsOnceWithTheLongestLengthAndTheEndRepeats) {
  auto go = Tweened();
  const int32_t code = player().AddAni(go->transform());
  EXPECT_EQ(code, 1);
  std::vector<float> got;
  player().Play(code, true, [&](float d) { got.push_back(d); });
  EXPECT_TRUE(player().IsListed(code));
  EXPECT_TRUE(go->GetComponent<engine::TweenPosition>()->enabled());
  EXPECT_FALSE(go->transform()->GetChild(0)->gameObject()->GetComponent<engine::TweenScale>()->enabled());
  Tick(0.5);
  EXPECT_TRUE(got.empty());
  Tick(0.125);  // 0.625 s: the first tick at or after 0.6 s
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0], 0.6f);
  Tick(0.5);
  Tick(0.5);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(player().IsListed(code));  // stays listed until removed
  player().RemoveAni(code);
  Tick(0.1);
  EXPECT_FALSE(player().IsListed(code));
  EXPECT_TRUE(player().aniPlayList.empty());
  EXPECT_TRUE(player().aniDict.empty());
}

TEST_F(AniPlayManagerTest, TweenPlayedWithoutCallbackNeverJoinsTheWatchList) {
  auto go = Tweened();
  const int32_t code = player().AddAni(go->transform());
  player().Play(code, true, nullptr);
  EXPECT_TRUE(go->GetComponent<engine::TweenPosition>()->enabled());  // the tweeners run
  EXPECT_TRUE(player().aniPlayList.empty());
  EXPECT_FLOAT_EQ(player().aniDict.at(code)->aniPlayendTime, 0.0f);
  Tick(1.0);
  EXPECT_TRUE(player().aniPlayList.empty());
  // A later play with a callback ends normally; the replay flag restarts the tweeners.
  int calls = 0;
  player().Play(code, true, [&](float) { ++calls; }, Value(true));
  EXPECT_FLOAT_EQ(go->GetComponent<engine::TweenPosition>()->tweenFactor(), 0.0f);
  Tick(0.7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ErrorType([&] { player().Play(code, true, nullptr, Value(int32_t{1})); }), "InvalidCastException");
}

TEST_F(AniPlayManagerTest, ClipRecordUsesTheNamedClipsLengthAndEndsOnItsEndPose) {
  auto anim = Clipped();
  const int32_t code = player().AddAni(anim->transform());
  ASSERT_TRUE(std::dynamic_pointer_cast<AnimationAni>(player().aniDict.at(code)));
  std::vector<float> got;
  auto record = [&](float d) { got.push_back(d); };
  player().Play(code, true, record);  // no name: the longest state
  EXPECT_TRUE(anim->IsPlaying("idle"));
  EXPECT_FLOAT_EQ(player().aniDict.at(code)->delayTime, 2.0f);
  Tick(2.25);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0], 2.0f);
  EXPECT_FALSE(anim->enabled());
  EXPECT_FLOAT_EQ(anim->GetState("idle")->time, 2.0f);

  player().Play(code, true, record, Value("open"));  // a name: that clip's own length
  EXPECT_FLOAT_EQ(player().aniDict.at(code)->delayTime, 1.0f);
  EXPECT_TRUE(anim->enabled());
  EXPECT_TRUE(anim->IsPlaying("open"));
  Tick(1.125);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FLOAT_EQ(got[1], 1.0f);

  // Backwards: a state at 0 starts from its length and ends at 0.
  anim->GetState("open")->time = 0;
  player().Play(code, false, record, Value("open"));
  EXPECT_LT(anim->GetState("open")->speed, 0.0f);
  EXPECT_FLOAT_EQ(player().aniDict.at(code)->aniPlayendTime - engine::Time::realtimeSinceStartup(), 1.0f);
  Tick(1.125);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FLOAT_EQ(anim->GetState("open")->time, 0.0f);
  EXPECT_FALSE(anim->enabled());
  const int samples = anim->sampleCount();
  Tick(0.1);  // the end pose is applied again on every later tick, the callback is not
  EXPECT_GT(anim->sampleCount(), samples);
  EXPECT_EQ(got.size(), 3u);

  // A destroyed component: the play stores the callback but sets no end.
  engine::Object::DestroyImmediate(anim);
  const float before = player().aniDict.at(code)->aniPlayendTime;
  player().Play(code, true, record);
  EXPECT_FLOAT_EQ(player().aniDict.at(code)->aniPlayendTime, before);
}

TEST_F(AniPlayManagerTest, RemovedClearedAndSilencedRecordsNeverCallBack) {
  int calls = 0;
  auto count = [&](float) { ++calls; };
  auto go = Tweened();
  const int32_t a = player().AddAni(go->transform());
  const int32_t b = player().AddAni(go->transform());  // the same object: two records
  EXPECT_EQ(b, a + 1);
  EXPECT_NE(player().aniDict.at(a), player().aniDict.at(b));
  player().Play(a, true, count);
  player().Play(b, true, count);
  player().RemoveCallback(a);                   // a finishes silently
  player().Play(9999, true, count);             // unknown: nothing
  player().RemoveAni(b);
  EXPECT_EQ(player().aniDict.count(b), 0u);
  Tick(1.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(player().aniPlayList.size(), 1u);   // b was cleared, a is kept

  const int32_t c = player().AddAni(go->transform());
  player().Play(c, true, count);
  player().Clear();                             // during the play
  Tick(1.0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(player().aniPlayList.empty());
  EXPECT_EQ(player().AddAni(go->transform()), c + 1);  // codes are never reused

  EXPECT_EQ(ErrorType([&] { player().AddAni(nullptr); }), "NullReferenceException");
}

TEST_F(AniPlayManagerTest, CallbacksMayClearPlayAndRemoveDuringTheTick) {
  auto go = Tweened();
  int runs = 0;
  const int32_t first = player().AddAni(go->transform());
  const int32_t second = player().AddAni(go->transform());
  player().Play(first, true, [&](float) {
    ++runs;
    player().Clear();  // flags every listed record, `second` included
    const int32_t next = player().AddAni(go->transform());
    player().Play(next, true, [&](float) { ++runs; });
  });
  player().Play(second, true, [&](float) { ADD_FAILURE() << "cleared"; });
  Tick(1.0);
  EXPECT_EQ(runs, 1);
  Tick(1.0);
  EXPECT_EQ(runs, 2);
}

TEST_F(AniPlayManagerTest, LuaRegistersPlaysAndGetsTheLength) {
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  sets.RegisterAll(*lua);
  auto go = Tweened();
  lua->setGlobal("tf", Value(go->transform()));
  lua->doString(R"(
    got = nil
    local m = AniPlayManager.Instance
    code = m:AddAni(tf)
    m:Play(code, true, AniPlayManager.AniCallback(function(d) got = d end))
    silent = m:AddAni(tf)
    m:Play(silent, true, function() error("silenced") end, true)
    m:RemoveCallback(silent)
  )");
  Tick(1.0);
  EXPECT_NEAR(lua->doString("return got").at(0).toDouble(), 0.6, 1e-6);
  lua->doString("AniPlayManager.Instance:RemoveAni(code)");
  Tick(0.1);
  EXPECT_EQ(player().aniPlayList.size(), 1u);
  lua.reset();
}

}  // namespace
