// The non-battle scene states entered and left on the manual clock: Home from Login, Map
// with and without loads, the states left before their delayed calls, Sweet's exits, the
// Timeline rule, Login re-entry, and the smaller states.
#include "engine/render/Camera.h"
#include "shell/tests/SceneStatesTestSupport.h"

namespace {

using scenetest::Journal;

// Each test enters a state with Switch, which runs the machine's switch at once, and then advances
// the manual clock with Run, Step or TimeUntil so that loads, timers and scene changes can
// proceed. Checks placed between Switch and the next step therefore cover work done inside the
// switch itself. Commands, view calls and the "switch" marks share one journal, so comparing
// indexes shows which came first. The state being left can get Exit twice, at the switch and again
// at the cover, which is why many tests count teardown lines as well as their positions.
class SceneStatesTest : public scenetest::StatesTest {
 protected:
  // The clock time from now until `line` is journaled (stepping `dt`), or -1.
  double TimeUntil(const std::string& line, double limit = 5.0, double dt = 0.05) {
    const double start = clock().Now();
    // Only lines added after this call count. A line that the preceding Switch already wrote is
    // not found, and the result is then -1.
    const int from = static_cast<int>(journal.size());
    for (double t = 0; t <= limit; t += dt) {
      // The check precedes the step, so the result is a whole number of steps and can be late by
      // up to one dt: with 0.05, an event due at 1.52 s is reported as 1.55.
      if (IndexOf(line, from) >= 0) return clock().Now() - start;
      Step(dt);
    }
    return -1;
  }
};

TEST_F(SceneStatesTest, RegisteringTheStatesDoesNotSwitch) {
  FSM fresh;
  RegisterSceneStates(fresh);
  EXPECT_EQ(fresh.stateDic.size(), 12u);
  EXPECT_EQ(fresh.State(), 0);
  EXPECT_TRUE(std::dynamic_pointer_cast<BattleNewSceneState>(fresh.stateDic.at(6)));
  EXPECT_TRUE(std::dynamic_pointer_cast<ServerListSceneState>(fresh.stateDic.at(5)));
  EXPECT_TRUE(std::dynamic_pointer_cast<SLGPVEBattleSceneState>(fresh.stateDic.at(12)));
  // Registration must not enter a state, or its commands and view calls would show up here.
  EXPECT_TRUE(journal.empty());
}

TEST_F(SceneStatesTest, HomeFromLoginUsesTheLoadingViewAndLogsTheSteps) {
  // A guide value of 1 keeps the Timeline group out of Home's list, so home_a is the only resource
  // needed and it is already loaded.
  lua->answers["LGameUtils.GetTimelineServerGuideValueStr"] = Value(1);
  Loaded({"home_a"});
  Switch(1);
  EXPECT_EQ(effects->music, std::vector<std::string>{"bgm_loading"});  // first entry only
  Run(1.0);
  EXPECT_EQ(ActiveScene(), "Login");
  EXPECT_TRUE(views->IsShow("LoadingView"));
  EXPECT_EQ(Count("ReStartGameCallback"), 0u);  // the first login step belongs to start-up
  EXPECT_FALSE(StateOf<LoginSceneState>(1)->isFirst);

  Switch(2);
  // Read before any step: the switch itself sets step 6 and writes the first log, while the
  // remaining logs and step 7 need the clock to move.
  EXPECT_EQ(Global::loadStep, 6);
  EXPECT_TRUE(csm->isChange);
  EXPECT_EQ(rootObj->gmLogs, std::vector<int32_t>{102007});
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "Home");
  EXPECT_EQ(rootObj->gmLogs, (std::vector<int32_t>{102007, 102008, 102009, 103001, 103003, 103004}));
  EXPECT_EQ(rootObj->funnelSteps, (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(Global::loadStep, 100);
  EXPECT_EQ(csm->animType(), eChangeAnim::None);
  EXPECT_FALSE(views->IsShow("LoadingView"));
  EXPECT_EQ(Count("Destroy LoginView"), 1u);  // Login's second exit, at the cover
  // The change command goes out first, and the Login view is destroyed only after it.
  EXPECT_LT(IndexOf("1007 Home"), IndexOf("Destroy LoginView"));
  EXPECT_EQ(effects->music.back(), "bgm_city");
  EXPECT_FALSE(csm->isChange);
}

TEST_F(SceneStatesTest, HomeGathersItsListFromTheGroupLuaAndTheTimelineRule) {
  lua->answers["SceneManager.GatherHomeNeedRes"] =
      LuaValue("return {{type = 'Prefab', name = 'lua_a'}, {type = 'Texture', name = 'home_a'}}");
  struct Case {
    int guide, openTrigger;
    bool release, timeline;
  };
  // The rows fit one rule: the guide value must not be positive, and either the release flag or
  // openTriggerSystem must be on. Row four has both on, yet guide 1 still rules the group out.
  const Case cases[] = {{0, 0, true, true}, {0, 0, false, false}, {0, 1, false, true}, {1, 1, true, false},
                        {-1, 1, false, true}};
  auto home = StateOf<HomeSceneState>(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.guide) + " " + std::to_string(c.openTrigger) + " " + std::to_string(c.release));
    lua->answers["LGameUtils.GetTimelineServerGuideValueStr"] = Value(c.guide);
    engine::PlayerPrefs::SetInt("openTriggerSystem", c.openTrigger);
    Global::_isRelease = c.release;
    // The same state object is used for all rows. timeline_a is present after row one and gone
    // after row two, so each call has to rebuild the list rather than add to it.
    home->SetSceneNeedRes();
    EXPECT_EQ(home->_enterSceneNeedResDic.count("timeline_a"), c.timeline ? 1u : 0u);
    EXPECT_EQ(home->_enterSceneNeedResDic.at("lua_a"), "Prefab");
    // The group's entry comes first and is kept.
    EXPECT_EQ(home->_enterSceneNeedResDic.at("home_a"), "ExcelDataBytesFile");
  }
  // A result that is not a table, here the number 3, must throw instead of being taken as an empty
  // list.
  lua->answers["SceneManager.GatherHomeNeedRes"] = Value(3);
  EXPECT_EQ(coretest::ErrorType([&] { home->SetSceneNeedRes(); }), "InvalidCastException");
}

TEST_F(SceneStatesTest, HomeAfterAMatch3BattleShowsTheExitPictureAndStopsTheBattleCamera) {
  StartInHome();
  auto camGo = engine::GameObject::Create("BattleCamera");
  // The camera has to outlive the scene changes, because it is read again after BattleInit has
  // replaced Home.
  engine::Object::DontDestroyOnLoad(camGo);
  hotfix->battleCamera = camGo->AddComponent<engine::Camera>();
  Switch(9);
  Run(0.2);
  ASSERT_TRUE(hotfix->lastPreLoadCallback);
  // The fake host only stores the preload callback, so the test calls it by hand to let the battle
  // entry go on to its scene.
  hotfix->lastPreLoadCallback(Args::Empty());
  Run(2.0);
  ASSERT_EQ(ActiveScene(), "BattleInit");
  journal.clear();
  Switch(2);
  EXPECT_FALSE(hotfix->battleCamera->enabled());
  // The 3 is the mode argument; the view service writes enum arguments as numbers.
  EXPECT_NE(IndexOf("Show ChangeSceneView 3"), -1);
  EXPECT_EQ(changeView->curMode, ChangeSceneViewMode::switchOutBattle);
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "Home");
  EXPECT_FALSE(views->IsShow("ChangeSceneView"));
}

TEST_F(SceneStatesTest, MapWithEverythingLoadedChangesAtOneAndAHalfSeconds) {
  StartInHome();
  Loaded({"map_a"});
  journal.clear();
  Switch(3);
  EXPECT_EQ(journal, (Journal{"switch 3", "Show ChangeSceneView", "1006 null"}));
  EXPECT_TRUE(csm->isChange);
  const double t = TimeUntil("1007 Map", 5.0, 0.05);
  // The upper bound leaves one 0.05 step for the polling, and 1e-6 absorbs the rounding of the
  // summed steps.
  EXPECT_GE(t, 1.5 - 1e-6);
  EXPECT_LE(t, 1.55 + 1e-6);
  EXPECT_EQ(Logged("MapSceneState Need Load ResNum: 0"), 1u);
  EXPECT_EQ(Logged("MapSceneState ChangeSceneAnimation : True"), 1u);
  EXPECT_EQ(Logged("MapSceneState LoadComplete waitChangeSceneView"), 1u);
  EXPECT_EQ(Logged("MapSceneState LoadComplete ChangeScene Map"), 1u);
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "Map");
  EXPECT_EQ(world->calls, (std::vector<std::string>{"AddMapScene Main", "InitMapScene Main"}));
  EXPECT_EQ(Count("ShowLuaNew MainView"), 1u);
  EXPECT_EQ(effects->music.back(), "bgm_kingdom");
  EXPECT_FALSE(csm->isChange);
}

TEST_F(SceneStatesTest, MapThatMustLoadChangesAsSoonAsTheQueueIsDone) {
  StartInHome();
  Unloaded({"map_a"});
  Switch(3);
  const double t = TimeUntil("1007 Map", 5.0, 0.05);
  // Loading starts one second after the entry, and the change follows within a few steps of the
  // load finishing. Ending below 1.25 shows that the 1.5 s wait of the loaded case is skipped.
  EXPECT_GE(t, 1.0);
  EXPECT_LT(t, 1.25);
  EXPECT_EQ(Logged("MapSceneState Need Load ResNum: 1"), 1u);
  EXPECT_EQ(Logged("MapSceneState LoadComplete waitChangeSceneView"), 0u);
}

TEST_F(SceneStatesTest, AMapLeftWithinASecondLoadsNothingAndChangesNoScene) {
  StartInHome();
  Unloaded({"map_a"});
  Switch(3);
  Run(0.5);
  // At 0.5 s the delayed start of the load is still pending, so the departure has to make it
  // ineffective.
  Switch(2);
  Run(3.0);
  EXPECT_EQ(ActiveScene(), "Home");
  EXPECT_EQ(Count("1007 Map"), 0u);
  EXPECT_EQ(Logged("MapSceneState Need Load ResNum"), 0u);
  EXPECT_EQ(std::count(fakeLoader->started.begin(), fakeLoader->started.end(), "map_a"), 0);
}

TEST_F(SceneStatesTest, MapLeftAndEnteredAgainWithinASecondChangesOnce) {
  StartInHome();
  Loaded({"map_a"});
  Switch(3);
  Run(0.3);
  Switch(5);
  Run(0.3);
  // The second entry comes at 0.6 s, before the first entry's one-second call is due. The long run
  // passes both due times, and only one of them may load and change the scene.
  Switch(3);
  Run(4.0);
  EXPECT_EQ(ActiveScene(), "Map");
  EXPECT_EQ(Count("1007 Map"), 1u);
  EXPECT_EQ(Logged("MapSceneState Need Load ResNum"), 1u);
  EXPECT_EQ(Logged("MapSceneState LoadComplete ChangeScene Map"), 1u);
}

TEST_F(SceneStatesTest, SweetMakesNoThirdExitOfThePreviousState) {
  auto probe = Probe(4, "probe");
  Loaded({"sweet_a"});
  StartInHome();
  Switch(4);
  Run(2.0);
  probe->exits = 0;
  Switch(11);
  EXPECT_EQ(probe->exits, 2);  // the switch and Sweet's own start of the load
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "Sweet");
  // The count must stay at 2 through the scene change, where other states make the second exit.
  EXPECT_EQ(probe->exits, 2);
}

TEST_F(SceneStatesTest, MapSweetMapHomeTearsMapDownOncePerDepartureAtTheCover) {
  Loaded({"map_a", "sweet_a"});
  lua->answers["SceneManager.IsInSweetGame"] = Value(true);
  StartInHome();
  Switch(3);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "Map");
  Switch(11);
  // The search starts at the switch mark because Map's own entry journaled an earlier "1006 null".
  const int sweetCover = IndexOf("1006 null", LastIndexOf("switch 11"));
  Run(2.0);
  ASSERT_EQ(ActiveScene(), "Sweet");
  Switch(3);
  EXPECT_EQ(hotfix->calls, std::vector<std::string>{"OnCloseBattle"});
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "Map");
  Switch(2);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "Home");
  // Two departures with two exits each must still hide the view only twice.
  EXPECT_EQ(Count("Hide MainView"), 2u);
  // First departure: behind Sweet's cover, at its start of the load.
  const int first = IndexOf("Hide MainView");
  EXPECT_GT(first, sweetCover);
  EXPECT_LT(first, IndexOf("1007 Sweet"));
  // Second departure: at Home's cover, never at the switch.
  const int second = LastIndexOf("Hide MainView");
  // StartInHome also journaled a "1007 Home", so the last one is the one that belongs to this
  // departure.
  EXPECT_GT(second, LastIndexOf("1007 Home"));
  EXPECT_GT(second, LastIndexOf("switch 2"));
  EXPECT_EQ(std::count(world->calls.begin(), world->calls.end(), "DisposeMapScene Main"), 2);
}

TEST_F(SceneStatesTest, LoginEnteredAgainRestartsTheGameAfterTheScene) {
  StartInHome();
  journal.clear();
  const size_t musicBefore = effects->music.size();
  Switch(1);
  EXPECT_EQ(effects->music.size(), musicBefore);  // music only on the first entry
  const double t = TimeUntil("ReStartGameCallback", 3.0, 0.01);
  // A callback made inside the switch would lie before the search start and give -1, so this also
  // fails if the restart is not delayed.
  EXPECT_GT(t, 0.0);
  EXPECT_GT(IndexOf("ReStartGameCallback"), IndexOf("Show LoadingView"));
  EXPECT_EQ(ActiveScene(), "Login");
  // With the loading view already up the step follows the scene at once.
  Loaded({"home_a"});
  Switch(2);
  Run(2.0);
  // Shown before the journal is cleared, so the zero count below covers only what Login itself
  // does.
  views->Show("LoadingView", Args::Empty());
  journal.clear();
  Switch(1);
  Run(1.0);
  EXPECT_EQ(Count("ReStartGameCallback"), 1u);
  EXPECT_EQ(Count("Show LoadingView"), 0u);
}

TEST_F(SceneStatesTest, AllianceWarWithLoadedResourcesSkipsTheLoadingView) {
  StartInHome();
  Loaded({"map_a"});
  journal.clear();
  Switch(7);
  EXPECT_EQ(Count("Show LoadingView"), 0u);
  Run(0.1);
  // Resources that are already loaded lead to a mask animation instead of the loading view.
  EXPECT_EQ(csm->animType(), eChangeAnim::BeginMask);
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "AllianceWar");
  Switch(2);
  // Still zero after the first exit and exactly one after the run: the views are hidden at the
  // cover, not at the switch.
  EXPECT_EQ(Count("Hide AllianceWarMainView"), 0u);
  Run(2.0);
  EXPECT_EQ(Count("Hide AllianceWarMainView"), 1u);
  EXPECT_EQ(Count("Hide WarMarchQueueView"), 1u);
}

TEST_F(SceneStatesTest, AllianceWarThatMustLoadUsesTheLoadingViewAndAMask) {
  StartInHome();
  Unloaded({"map_a"});
  journal.clear();
  Switch(7);
  EXPECT_EQ(Count("Show LoadingView"), 1u);
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "AllianceWar");
  EXPECT_FALSE(views->IsShow("LoadingView"));
  EXPECT_EQ(Logged("MsgCMD.ChangeSceneAnimation Mask"), 1u);
}

TEST_F(SceneStatesTest, MiniMapAndServerListChangeAtOnce) {
  StartInHome();
  Switch(4);
  EXPECT_EQ(Logged("enter MiniMap"), 1u);
  // No step has run yet, so the command can only come from the switch; two more lines follow it
  // there.
  EXPECT_EQ(IndexOf("1007 MiniMap"), static_cast<int>(journal.size()) - 3);  // inside the switch
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "MiniMap");
  EXPECT_EQ(Count("Show MiniMapView"), 1u);
  auto mini = StateOf<MiniMapSceneState>(4);
  views->Show("LoadingView", Args::Empty());
  Switch(5);
  // The mask covers at once, so both exits run inside the switch.
  EXPECT_EQ(Logged("exit MiniMap"), 2u);
  EXPECT_FALSE(mini->isExit);
  EXPECT_FALSE(views->IsShow("LoadingView"));
  EXPECT_EQ(csm->animType(), eChangeAnim::Mask);
  Run(2.0);
  EXPECT_EQ(ActiveScene(), "ServerList");
}

TEST_F(SceneStatesTest, LevelMapBuildsItsListOnceAndWaitsHalfASecondWhenLoaded) {
  StartInHome();
  auto level = StateOf<LevelMapSceneState>(10);
  Switch(10);
  EXPECT_EQ(level->_enterSceneNeedResDic.count("levelmap_1"), 1u);
  Run(3.0);
  ASSERT_EQ(ActiveScene(), "LevelMap");
  Switch(2);
  Run(3.0);
  // Registered now: the list of the first visit is reused.
  level->_enterSceneNeedResDic["marker"] = "ExcelDataBytesFile";
  Loaded({"marker"});
  journal.clear();
  Switch(10);
  // The marker was put in by hand, so a rebuilt list would have lost it.
  EXPECT_EQ(level->_enterSceneNeedResDic.count("marker"), 1u);
  const double t = TimeUntil("1007 LevelMap", 3.0, 0.05);
  // With everything loaded this state waits 0.5 s, against 1.5 s for Map.
  EXPECT_GE(t, 0.5 - 1e-6);
  EXPECT_LE(t, 0.55 + 1e-6);
}

}  // namespace
