// The battle scene states: a failing battle load rolls back, the battle list across visits,
// the battle root's hand-over to Lua and back, the match-3 pre-load and closes, the PVE scene
// with the loading view, the city-out battle, and the statics the hot-fix host reads.
#include "scripting/hotfix/HotFixManager.h"
#include "shell/tests/SceneStatesTestSupport.h"

namespace {

using scenetest::Journal;

// Supplies the two Lua answers that the entry to state 6 draws on: "battle_lua" as a gathered
// resource and "battle_demo" as the scene name. Both ids turn up in that state's resource list.
class BattleSceneStatesTest : public scenetest::StatesTest {
 protected:
  void SetUp() override {
    StatesTest::SetUp();
    lua->answers["LuaHelper.GetBattleSceneName"] = Value("battle_demo");
    lua->answers["SceneManager.GatherBattleNeedRes"] = LuaValue("return {'battle_lua'}");
  }
  void TearDown() override {
    // The host's Match3 sources are static, so they are dropped here to keep one test's
    // installation from reaching the next.
    HotFixManager::ResetForTests();
    StatesTest::TearDown();
  }
};

TEST_F(BattleSceneStatesTest, AFailedBattleLoadRollsBackWithOneTip) {
  // Everything else is already loaded, which leaves "battle_a" as the single load that can fail.
  Loaded({"map_a", "battle_lua", "battle_demo"});
  Unloaded({"battle_a"});
  failing = {"battle_a"};
  StartInHome();
  Switch(3);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "Map");
  journal.clear();
  Switch(6);
  EXPECT_EQ(Count("Show ChangeSceneView 2"), 1u);
  EXPECT_EQ(Count("1006 null"), 1u);
  Run(10.0);
  EXPECT_EQ(fsm->State(), 3);
  EXPECT_EQ(fsm->PrevState(), 3);
  // Only the ids roll back. Both read 3 again, while nowState still points at the object of state
  // 6, so the id and the object disagree until a later switch.
  EXPECT_EQ(fsm->nowState, fsm->stateDic.at(6));
  EXPECT_EQ(ActiveScene(), "Map");
  EXPECT_EQ(Count("Hide ChangeSceneView"), 1u);
  EXPECT_FALSE(views->IsShow("ChangeSceneView"));
  EXPECT_EQ(Count("Lua LuaHelper.ShowNewTip"), 1u);
  // The failure comes before the scene change is even announced, which is why Map is still the
  // active scene.
  EXPECT_EQ(Count("1007 battle_demo"), 0u);
  EXPECT_EQ(Count("Hide MainView"), 0u);  // Map is not torn down
}

// States that tear down on their second Exit depend on the calls staying paired. A failed entry
// must not shift that pairing, or a later visit would tear down at the switch instead of under the
// cover.
TEST_F(BattleSceneStatesTest, AfterAFailedEntryTheNextVisitsExitInPhase) {
  Loaded({"map_a", "battle_lua", "battle_demo"});
  Unloaded({"battle_a"});
  failing = {"battle_a"};
  StartInHome();
  Switch(3);
  Run(3.0);
  Switch(6);
  Run(10.0);
  ASSERT_EQ(fsm->State(), 3);
  failing.clear();
  Switch(2);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "Home");
  // Map's teardown ran at Home's cover, not at the switch.
  EXPECT_EQ(Count("Hide MainView"), 1u);
  // LastIndexOf anchors on the latest change to Home, so an earlier one in the journal cannot
  // satisfy the check.
  EXPECT_GT(IndexOf("Hide MainView"), LastIndexOf("1007 Home"));
  // Battle was never entered, so Lua must not hear of an exit, even though nowState had been left
  // on that state.
  EXPECT_EQ(Count("Lua SceneManager.ExitBattleNewScene"), 0u);

  Switch(6);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "battle_demo");
  EXPECT_EQ(Count("Lua SceneManager.EnterBattleNewScene"), 1u);
  EXPECT_EQ(effects->music.back(), "M_Battle");
  Switch(2);
  EXPECT_EQ(Count("Lua SceneManager.ExitBattleNewScene"), 0u);  // not at the switch
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "Home");
  EXPECT_EQ(Count("Lua SceneManager.ExitBattleNewScene"), 1u);
  EXPECT_GT(IndexOf("Lua SceneManager.ExitBattleNewScene"), LastIndexOf("1007 Home"));
  // The flag is back to false after the second Exit, so the next visit starts with a first Exit
  // again.
  EXPECT_FALSE(StateOf<BattleNewSceneState>(6)->isExit);
}

TEST_F(BattleSceneStatesTest, TheBattleListKeepsGroupIdsOnceAndRepeatsTheLuaIds) {
  Loaded({"battle_a", "battle_lua", "battle_demo"});
  StartInHome();
  auto battle = StateOf<BattleNewSceneState>(6);
  Switch(6);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "battle_demo");
  EXPECT_EQ(battle->enterSceneNeedResList, (std::vector<std::string>{"battle_a", "battle_lua", "battle_demo"}));
  Switch(2);
  Run(3.0);
  Switch(6);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "battle_demo");
  // The state object and its list outlive the visit. The second entry skips "battle_a", which is
  // already listed, but appends both Lua-supplied ids again: 3 + 2 = 5 entries.
  EXPECT_EQ(battle->enterSceneNeedResList,
            (std::vector<std::string>{"battle_a", "battle_lua", "battle_demo", "battle_lua", "battle_demo"}));
  EXPECT_EQ(Count("Lua SceneManager.EnterBattleNewScene"), 2u);
  EXPECT_EQ(Count("Lua SceneManager.ExitBattleNewScene"), 1u);
}

TEST_F(BattleSceneStatesTest, TheBattleRootIsHandedToLuaWithItsComponent) {
  Loaded({"battle_a", "battle_lua", "battle_demo"});
  StartInHome();
  Switch(6);
  Run(3.0);
  auto go = engine::GameObject::Find("BattleNewScene");
  ASSERT_TRUE(go);
  auto root = go->GetComponent<BattleNewScene>();
  ASSERT_TRUE(root);
  // Asserting the count first keeps the loop below from passing without having checked a call.
  ASSERT_EQ(lua->CountOf("SceneManager.EnterBattleNewScene"), 1u);
  for (const auto& c : lua->calls) {
    if (c.func != "EnterBattleNewScene") continue;
    ASSERT_EQ(c.data.size(), 1u);
    // The comparison is by pointer: Lua must receive the very component found on the scene's root,
    // not another instance.
    EXPECT_EQ(c.data[0].asObject(), std::static_pointer_cast<engine::Object>(root));
  }
  EXPECT_EQ(lua->CountOf("LuaHelper.IsDayOrNight"), 1u);
}

TEST_F(BattleSceneStatesTest, Match3PreLoadsThroughTheHotFixHostAndClosesTwiceWhenLeft) {
  // The value is passed on to the host as the pre-load argument, hence "PreLoadRes 4 callback"
  // below.
  BattleMatch3SceneState::BattleType = 4;
  StartInHome();
  Switch(9);
  EXPECT_EQ(Count("Show ChangeSceneView 2"), 1u);
  Run(0.2);
  ASSERT_EQ(hotfix->calls, std::vector<std::string>{"PreLoadRes 4 callback"});
  EXPECT_NE(ActiveScene(), "BattleInit");
  // The fake host only stores the callback, so the test finishes the pre-load by hand. Until then
  // the change to "BattleInit" is held back.
  hotfix->lastPreLoadCallback(Args::Empty());
  EXPECT_EQ(Count("1007 BattleInit"), 1u);
  Run(2.0);
  ASSERT_EQ(ActiveScene(), "BattleInit");
  EXPECT_EQ(effects->music.size(), 1u);  // no scene music of its own
  hotfix->calls.clear();
  Switch(2);
  EXPECT_EQ(hotfix->calls, std::vector<std::string>{"OnCloseBattle"});
  Run(3.0);
  // Unlike the Lua battle exits, this close is not held for the second Exit: it runs once at the
  // switch and once more during the change, so the host gets it twice per departure.
  EXPECT_EQ(hotfix->calls, (std::vector<std::string>{"OnCloseBattle", "OnCloseBattle"}));
  EXPECT_EQ(ActiveScene(), "Home");
}

TEST_F(BattleSceneStatesTest, TheHotFixHostReadsTheMatch3Statics) {
  BattleMatch3SceneState::InstallHotFixSources();
  BattleMatch3SceneState::argData = Value("args");
  BattleMatch3SceneState::BattleStartResponseData = Value(1);
  BattleMatch3SceneState::BattleStartPvpResponseData = Value(2);
  BattleMatch3SceneState::BattleStartBeautyResponseData = Value(3);
  EXPECT_EQ(HotFixManager::Match3Data("argData"), Value("args"));
  EXPECT_EQ(HotFixManager::Match3Data("BattleStartResponseData"), Value(1));
  EXPECT_EQ(HotFixManager::Match3Data("BattleStartPvpResponseData"), Value(2));
  EXPECT_EQ(HotFixManager::Match3Data("BattleStartBeautyResponseData"), Value(3));
  // LevelId holds a value, yet the lookup by that name yields null: the host sees just the names
  // that were installed as sources.
  EXPECT_TRUE(HotFixManager::Match3Data("LevelId").isNull());
  EXPECT_EQ(BattleMatch3SceneState::LevelId, 10303);
}

TEST_F(BattleSceneStatesTest, PveWithTheLoadingViewChangesWithoutACover) {
  Loaded({"pve_a"});
  StartInHome();
  // The view has to be up before the switch, since its presence is what makes this entry go
  // without a cover.
  views->Show("LoadingView", Args::Empty());
  journal.clear();
  Switch(12);
  EXPECT_EQ(Count("Show ChangeSceneView"), 0u);  // no cover while loading
  Run(0.1);
  EXPECT_EQ(Global::loadStep, 100);
  EXPECT_EQ(csm->animType(), eChangeAnim::None);
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "SLGPVEBattle");
  EXPECT_FALSE(views->IsShow("LoadingView"));
  EXPECT_EQ(effects->music.back(), "bgm_loading");
}

TEST_F(BattleSceneStatesTest, CityOutBattleKeepsItsListAndHandsItsRootToLua) {
  Loaded({"cob_a"});
  StartInHome();
  auto cob = StateOf<CityOutBattleSceneState>(8);
  for (int visit = 0; visit < 2; ++visit) {
    Switch(8);
    // Read straight after the switch on both visits: this list stays at one entry, where the list
    // of state 6 grows on re-entry.
    EXPECT_EQ(cob->enterSceneNeedResList, std::vector<std::string>{"cob_a"});
    Run(3.0);
    ASSERT_EQ(ActiveScene(), "worldmap_battle_a");
    Switch(2);
    Run(3.0);
    ASSERT_EQ(ActiveScene(), "Home");
  }
  EXPECT_EQ(Count("Lua SceneManager.EnterCityOutBattleScene"), 2u);
  EXPECT_EQ(Count("Lua SceneManager.ExitCityOutBattleScene"), 2u);
  // The exit reaches Lua after the change to Home is announced, not at the switch itself.
  EXPECT_GT(IndexOf("Lua SceneManager.ExitCityOutBattleScene"), IndexOf("1007 Home"));
  EXPECT_EQ(Count("Show ChangeSceneView 3"), 2u);  // Home after a city-out battle
}

}  // namespace
