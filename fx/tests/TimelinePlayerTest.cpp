/*
 * Drives the timeline player from a Play request to the end of its timeline, with real frames, a
 * real director and, in the load tests, a loader that the test completes by hand. A request goes
 * through an optional mask, then a load if the key is not loaded, then binding a clone under the
 * player. From there each frame compares the director's time with the target and with the last
 * second before the end. Callbacks are recorded with the value they get, so the tests can check
 * both their number and their order. The player is a single shared instance, reached through the
 * fixture's small helpers.
 */
#include "fx/TimelinePlayer.h"

#include <gtest/gtest.h>

#include "core/Global.h"
#include "engine/lua/LuaState.h"
#include "engine/luaglue/BindingSets.h"
#include "engine/render/VirtualCamera.h"
#include "fx/FxBindings.h"
#include "fx/VideoPlayerCtr.h"
#include "fx/tests/StoryTimelineTestSupport.h"

namespace {

using engine::GameObject;
using engine::PlayState;

class TimelinePlayerTest : public fxtest::StoryTimelineTest {
 protected:
  TimelinePlayer& player() { return *TimelinePlayer::Instance(); }
  std::shared_ptr<engine::PlayableDirector> director() { return player()._playableDirector.lock(); }
  // The callback writes into this fixture's list, so it may only run while the test is alive.
  TimelinePlayer::CallBack Record() {
    return [this](float t) { calls.push_back(t); };
  }
  // The timeline objects under the player.
  size_t Children() { return static_cast<size_t>(player().gameObject()->transform()->childCount()); }
  bool CameraEnabled(int n) {
    auto t = director()->gameObject()->transform()->Find("Scenes/Camera/CM vcam" + std::to_string(n));
    return t->gameObject()->GetComponent<engine::CinemachineVirtualCamera>()->enabled();
  }
  bool ScenesActive() { return director()->gameObject()->transform()->Find("Scenes")->gameObject()->activeSelf(); }
  // Pending loads: the callbacks the loader was given, by resource id.
  void QueueLoads() {
    // Stores the completion instead of running it, so a test decides when a load ends. Nothing is
    // put into the resource manager here: a test registers the timeline first and then calls the
    // stored function.
    TimelinePlayer::SetLoaderForTests([this](const std::map<std::string, std::string>& res, std::function<void()> done) {
      loads.push_back({res, std::move(done)});
    });
  }
  std::vector<std::pair<std::map<std::string, std::string>, std::function<void()>>> loads;
  std::vector<float> calls;
};

// Follows one timeline through two stops. The fourth argument of Play decides whether the scene is
// hidden at the stop, and Resume gives a new target, callback and hide choice.
TEST_F(TimelinePlayerTest, RunsToTheTargetPausesAndCallsBackThenResumesToTheNext) {
  AddTimeline("tl", 10);
  player().Play("tl", Record(), 2, true, nullptr, false);
  ASSERT_TRUE(director());  // bound in the same call: the key was loaded
  EXPECT_EQ(Children(), 1u);
  EXPECT_EQ(director()->state(), PlayState::Playing);
  // Binding switches the virtual cameras off and Resume switches them on again; the next stop
  // turns them off once more.
  EXPECT_FALSE(CameraEnabled(1));
  EXPECT_FALSE(CameraEnabled(3));
  // The director stands at 2.0 s after eleven frames, but the player looks at the time of the
  // frame before, 1.8 s. The twelfth frame sees 2.0 s and stops.
  Frames(11, 0.2);  // 2.0 s
  EXPECT_TRUE(calls.empty());
  Frame(0.2);
  EXPECT_EQ(calls, std::vector<float>{2});
  EXPECT_EQ(director()->state(), PlayState::Paused);
  EXPECT_FALSE(ScenesActive());  // pauseIsHide
  // One more second while paused: a target that has been reached must not call back again.
  Frames(5, 0.2);
  EXPECT_EQ(calls.size(), 1u);

  std::vector<float> later;
  player().Resume(4, [&](float t) { later.push_back(t); }, false);
  EXPECT_TRUE(ScenesActive());
  EXPECT_TRUE(CameraEnabled(1));
  EXPECT_TRUE(CameraEnabled(3));
  // From 2 s to 4 s takes ten frames of 0.2 s; the other two cover the one-frame delay.
  Frames(12, 0.2);
  EXPECT_EQ(later, std::vector<float>{4});
  EXPECT_TRUE(ScenesActive());  // pauseIsHide false
  EXPECT_FALSE(CameraEnabled(1));
  EXPECT_EQ(calls.size(), 1u);  // the first callback was replaced
}

// With a length of 5 s, each target here lies past the 4 s mark or at the end, so the hide comes
// before the target is reached. The callback then gets the target as it was passed, even 7, which
// is beyond the length; only -1 is replaced by the duration.
TEST_F(TimelinePlayerTest, TargetsInTheLastSecondEndWithTheTimelineHiddenOneSecondEarly) {
  struct Case {
    float target;
    float expected;
  } cases[] = {{-1, 5}, {4.5f, 4.5f}, {7, 7}};
  int n = 0;
  for (const auto& c : cases) {
    calls.clear();
    const std::string key = "tl" + std::to_string(n++);
    AddTimeline(key, 5);
    player().Play(key, Record(), c.target, false, nullptr, false);
    // The player looks at the time the director reached in the frame before.
    Frames(21, 0.2);  // seen 3.8 s
    EXPECT_TRUE(director()) << c.target;
    Frame(0.2);  // seen 4.0 s: time + 1 reaches the duration
    EXPECT_FALSE(director()) << c.target;
    EXPECT_EQ(Children(), 0u);
    EXPECT_EQ(calls, std::vector<float>{c.expected}) << c.target;
    // Hiding also releases the resource, which is why each case registers a key of its own.
    EXPECT_FALSE(ResourceManager::Instance().HasResource(key));
    Frame(0.2);
  }
  EXPECT_FALSE(Global::IsPlayTimeLine1);
}

// Three boundary cases: target and hide falling on the same frame, a timeline too short to show,
// and a target of zero.
TEST_F(TimelinePlayerTest, EdgesOfTheFirstFrames) {
  // A target reached in the frame that hides: pause, then hide: two callbacks.
  AddTimeline("tl", 3);
  player().Play("tl", Record(), 2, false, nullptr, false);
  // The hide mark is 3 - 1 = 2 s, equal to the target, so both conditions come true on the twelfth
  // frame and each makes its own callback.
  Frames(11, 0.2);
  EXPECT_TRUE(calls.empty());
  Frame(0.2);
  EXPECT_EQ(calls, (std::vector<float>{2, 2}));
  EXPECT_FALSE(director());

  // A timeline of 1 s or less is hidden on the first frame after binding.
  calls.clear();
  AddTimeline("short", 1);
  player().Play("short", Record(), 0.5f, false, nullptr, false);
  // 0 + 1 already reaches the duration of 1. The target of 0.5 is not reached, so the one callback
  // comes from the hide.
  Frame(0.01);
  EXPECT_FALSE(director());
  EXPECT_EQ(calls, std::vector<float>{0.5f});

  // A target of 0 pauses on the first frame.
  calls.clear();
  AddTimeline("zero", 10);
  player().Play("zero", Record(), 0, false, nullptr, false);
  Frame(0.1);
  EXPECT_EQ(calls, std::vector<float>{0});
  EXPECT_EQ(director()->state(), PlayState::Paused);
}

TEST_F(TimelinePlayerTest, ASecondPlayDestroysTheFirstWithoutCallbackAndReleasesIt) {
  AddTimeline("a", 10);
  AddTimeline("b", 10);
  player().Play("a", Record(), 5, false, nullptr, false);
  // Kept in a shared pointer so that the object can still be asked whether it was destroyed after
  // the player let go of it.
  auto first = director()->gameObject();
  Frames(3, 0.2);
  player().Play("b", Record(), 5, false, nullptr, false);
  // The replaced object goes at the end of a frame, so one frame has to run before the checks.
  Frame(0.1);
  EXPECT_TRUE(first->destroyed());
  EXPECT_FALSE(ResourceManager::Instance().HasResource("a"));
  EXPECT_TRUE(ResourceManager::Instance().HasResource("b"));
  EXPECT_EQ(Children(), 1u);
  EXPECT_TRUE(calls.empty());
}

// The argument of Hide silences the callback and nothing else: the timeline goes away and the
// story flag is set with either value.
TEST_F(TimelinePlayerTest, HideCallsBackUnlessEndAndTheStoryTimelineSetsItsFlagEither) {
  AddTimeline("tl", 10);
  player().Play("tl", Record(), 5, false, nullptr, false);
  player().Hide(false);
  // The callback gets the target, 5, and not the time reached, which is still 0.
  EXPECT_EQ(calls, std::vector<float>{5});
  EXPECT_FALSE(director());
  EXPECT_FALSE(Global::IsPlayTimeLine1);
  player().Hide(false);  // no director: still calls back
  EXPECT_EQ(calls.size(), 2u);

  calls.clear();
  AddTimeline(TimelinePlayer::kStoryTimeline, 10);
  player().Play(TimelinePlayer::kStoryTimeline, Record(), 0.02f, false, nullptr, false);
  player().Hide(true);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Global::IsPlayTimeLine1);
  EXPECT_EQ(player().resouresKey(), TimelinePlayer::kStoryTimeline);  // kept after Hide
  // Without a bound director Resume and SkipToTime do nothing.
  player().Resume(3, Record(), false);
  player().SkipToTime(3);
  EXPECT_TRUE(calls.empty());
}

// PlayToSeconds sets a new target and keeps the callback given to Play, while SkipToTime moves the
// time alone.
TEST_F(TimelinePlayerTest, SkipKeepsTheTargetSoASkipPastItPausesAtTheNextFrame) {
  AddTimeline("tl", 40);
  player().Play("tl", Record(), 0.5f, false, nullptr, false);
  Frames(5, 0.2);
  ASSERT_EQ(calls.size(), 1u);
  player().PlayToSeconds(15);
  player().SkipToTime(20);
  EXPECT_EQ(director()->state(), PlayState::Playing);
  EXPECT_DOUBLE_EQ(director()->time(), 20);
  // The frame sees 20 s against a target of 15, so the player stops and calls back with the
  // target, not with the time.
  Frame(0.1);
  EXPECT_EQ(calls, (std::vector<float>{0.5f, 15}));
  player().SkipToTime(-1);  // the end: past the target and in the last second
  Frame(0.1);
  EXPECT_FALSE(director());
  // The skip to the end adds two calls, one for the passed target and one for the hide.
  EXPECT_EQ(calls, (std::vector<float>{0.5f, 15, 15, 15}));
}

// A load can complete after its request was replaced or dropped. Three runs cover a later Play, a
// Hide and the plain case, where the request is still current.
TEST_F(TimelinePlayerTest, LateLoadsBindOnlyTheCurrentRequest) {
  QueueLoads();
  // Play(A, not loaded) → Play(B, loaded) → A's load completes → one child, B.
  player().Play("a", Record(), 5, false, nullptr, false);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].first, (std::map<std::string, std::string>{{"a", "TimelineAsset"}}));
  AddTimeline("b", 10);
  player().Play("b", Record(), 5, false, nullptr, false);
  // The timeline is registered before the completion runs, so it could be bound; only the check
  // for the current request keeps it out.
  AddTimeline("a", 10);
  loads[0].second();
  EXPECT_EQ(Children(), 1u);
  EXPECT_EQ(director()->gameObject()->name(), "b(Clone)");

  // Play(A) → Hide → the load completes → nothing bound, no callback.
  loads.clear();
  calls.clear();
  // Empties the resource but leaves its entry, so the key counts as not loaded and the next Play
  // has to ask the loader.
  ResourceManager::Instance().Find("a")->setData(std::monostate{});
  player().Play("a", Record(), 5, false, nullptr, false);
  ASSERT_EQ(loads.size(), 1u);
  // Drops the request while its load is pending; the completion below then has nothing to bind.
  player().Hide(true);
  AddTimeline("a", 10);
  loads[0].second();
  Frames(3, 0.2);
  EXPECT_FALSE(director());
  EXPECT_EQ(Children(), 0u);
  EXPECT_TRUE(calls.empty());

  // The current request binds when its load completes.
  loads.clear();
  ResourceManager::Instance().Find("a")->setData(std::monostate{});
  player().Play("a", Record(), 5, false, nullptr, false);
  AddTimeline("a", 10);
  loads[0].second();
  EXPECT_TRUE(director());
}

// A masked Play works in steps, each started by the action sent with the bus command before it:
// cover the screen, load and bind, uncover. The test runs these actions by hand in place of the
// mask's animation.
TEST_F(TimelinePlayerTest, MaskedPlayCoversLoadsHidesTheSceneBindsAndUncovers) {
  QueueLoads();
  player().Play("tl", Record(), 5, false, nullptr, true);
  // Take empties the list, so each later check sees only the lines written since. No load has been
  // asked for yet.
  EXPECT_EQ(journal->Take(), (std::vector<std::string>{"Show ChangeSceneView", "anim 2", "bus 1006 action"}));
  journal->RunLastAction();  // the mask is up: load
  ASSERT_EQ(loads.size(), 1u);
  AddTimeline("tl", 10);
  loads[0].second();
  // The scene is hidden only now, when the timeline is ready, and the uncovering starts right
  // after.
  EXPECT_EQ(journal->Take(), (std::vector<std::string>{"bus 1093", "Hide MainView", "anim 3", "bus 1006 action"}));
  ASSERT_TRUE(director());
  // This action belongs to the uncovering, and it closes the view that made the mask.
  journal->RunLastAction();
  EXPECT_EQ(journal->Take(), std::vector<std::string>{"Hide ChangeSceneView"});

  // Loaded already: bound when the mask is up.
  AddTimeline("tl2", 10);
  player().Play("tl2", Record(), 5, false, nullptr, true);
  // Even a loaded timeline waits for this action, so it is not bound while the screen is still
  // being covered.
  journal->RunLastAction();
  EXPECT_EQ(journal->Take(), (std::vector<std::string>{"Show ChangeSceneView", "anim 2", "bus 1006 action", "bus 1093",
                                                       "Hide MainView", "anim 3", "bus 1006 action"}));
  Frame(0.01);  // the replaced timeline's object goes at the end of the frame
  EXPECT_EQ(Children(), 1u);
}

// A request that no longer counts must not leave the screen covered, so its late load still starts
// the uncovering.
TEST_F(TimelinePlayerTest, ADroppedMaskedRequestLiftsItsMaskWithoutHidingTheScene) {
  QueueLoads();
  player().Play("tl", Record(), 5, false, nullptr, true);
  journal->RunLastAction();
  journal->Take();
  player().Hide(true);
  AddTimeline("tl", 10);
  loads[0].second();
  // The lines "bus 1093" and "Hide MainView" are absent: no timeline was bound, so the scene stays
  // visible.
  EXPECT_EQ(journal->Take(), (std::vector<std::string>{"anim 3", "bus 1006 action"}));
  EXPECT_FALSE(director());

  // A later masked Play owns the mask: the earlier one's late load leaves it alone.
  loads.clear();
  ResourceManager::Instance().Find("tl")->setData(std::monostate{});
  player().Play("tl", Record(), 5, false, nullptr, true);
  journal->RunLastAction();
  // The action of this second request is not run, so the one stored load belongs to the first.
  player().Play("tl", Record(), 5, false, nullptr, true);
  journal->Take();
  ASSERT_EQ(loads.size(), 1u);
  loads[0].second();
  // An uncovering here would take away the mask that the second request still needs.
  EXPECT_TRUE(journal->Take().empty());
}

// The beauty timeline asks for its three UI templates in the same load as itself, so one
// completion covers all four resources. The expected value is a map, so the order of the requests
// plays no part.
TEST_F(TimelinePlayerTest, BeautyTimelineLoadsItsUiTemplatesAndPrePoolsThem) {
  QueueLoads();
  player().Play(TimelinePlayer::kBeautyTimeline, Record(), 5, false, nullptr, true);
  journal->RunLastAction();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].first, (std::map<std::string, std::string>{{"beauty_timeline", "TimelineAsset"},
                                                                 {"NewTipView_PZ/NewTipView", "GameUI"},
                                                                 {"NewTipView_PZ/NewTipItem", "GameUI"},
                                                                 {"Common_PZ/ResourceItemEffect", "GameUI"}}));
}

TEST_F(TimelinePlayerTest, InstanceIsOneObjectKeptAcrossScenes) {
  auto p = TimelinePlayer::Instance();
  EXPECT_EQ(p->gameObject()->name(), "TimelinePlayer");
  // Repeated access gives the same object, so state such as the target and the callback is shared
  // by all callers.
  EXPECT_EQ(TimelinePlayer::Instance(), p);
  EXPECT_EQ(p->frameRate, 30);
}

// Lua passes its callback in two ways, wrapped in TimelinePlayer.CallBack for Play and as a bare
// function for Resume; both must arrive.
TEST_F(TimelinePlayerTest, LuaPlaysResumesAndReadsTheDirector) {
  engine::lua::BindingSets sets;
  engine::lua::AddEngineBindings(sets);
  AddFxBindings(sets);
  auto lua = std::make_unique<engine::lua::LuaState>();
  sets.RegisterAll(*lua);
  AddTimeline("tl", 10);
  lua->doString(R"(
    got = {}
    local p = TimelinePlayer.Instance
    p:Play("tl", TimelinePlayer.CallBack(function(t) got[#got + 1] = t end), 1, false, nil, false)
    rate = p.frameRate
    p.frameRate = 60
  )");
  // The script read the rate before writing 60, so this checks the getter, and the next line
  // checks that the write reached the C++ object.
  EXPECT_EQ(lua->doString("return rate").at(0).toInt32(), 30);
  EXPECT_EQ(player().frameRate, 60);
  // The target of 1 s is seen on the seventh frame, one frame after the director reaches it; the
  // eighth is slack.
  Frames(8, 0.2);
  EXPECT_EQ(lua->doString("return #got").at(0).toInt32(), 1);
  EXPECT_TRUE(lua->doString("return TimelinePlayer.Instance._playableDirector ~= nil").at(0).toBool());
  lua->doString("TimelinePlayer.Instance:Resume(2, function(t) got[#got + 1] = t * 10 end, false)");
  Frames(8, 0.2);
  // The second function multiplies by ten, so 20 shows that it was this one that ran, with the
  // target 2.
  EXPECT_EQ(lua->doString("return got[2]").at(0).toInt32(), 20);
  lua->doString("TimelinePlayer.Instance:Hide(true)");
  EXPECT_FALSE(director());
  EXPECT_TRUE(lua->doString("return VideoPlayerCtr.Instance ~= nil and VideoPlayerCtr._videoCamera ~= nil").at(0).toBool());
  lua.reset();
}

}  // namespace
