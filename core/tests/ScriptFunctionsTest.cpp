/*
 * Checks the typed wrappers through which native code calls script functions. A table runs each
 * wrapper against a recording fake host and compares the module and function name and the number
 * of arguments that arrive. Further cases look at the keys the wrappers build, at how missing or
 * null results are reported, and at a closed host, which receives no calls. The last case covers
 * two platform queries that go through the service registry. A wrong name or count would not show
 * at compile time, because names travel as strings and arguments as a list of values.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/Services.h"
#include "core/tests/CoreFakes.h"

using namespace coretest;

namespace {

class ScriptFunctionsTest : public CoreTest {};

// One row of the table: the call to make, and the full name and argument count the host should
// then have recorded.
struct Case {
  std::string fullName;
  size_t argCount;
  std::function<void(IScriptHost&)> call;
};

// Builds the values 0 to 12. The clip callbacks take their arguments as one list and expect
// exactly 13 entries.
Args Thirteen() {
  Args a = Args::Empty();
  for (int32_t i = 0; i < 13; ++i) a.push_back(Value(i));
  return a;
}

}  // namespace

TEST_F(ScriptFunctionsTest, EveryCallerUsesItsExactNameAndArgumentCount) {
  // The lambdas capture this value by reference. It is declared before the table and outlives it,
  // so the reference stays valid during the loop.
  const Value root("root");
  // The count is what reaches the host, not what the caller passes: the two TimelineServerGuide
  // wrappers take nothing but the host and still send one and two arguments.
  const std::vector<Case> cases = {
      {"SceneManager.EnterHomeScene", 1, [&](IScriptHost& h) { ScriptFunctions::EnterHomeScene(h, root); }},
      {"SceneManager.ExitHomeScene", 1, [&](IScriptHost& h) { ScriptFunctions::ExitHomeScene(h, root); }},
      {"SceneManager.EnterLevelMapScene", 1, [&](IScriptHost& h) { ScriptFunctions::EnterLevelMapScene(h, root); }},
      {"SceneManager.ExitLevelMapScene", 1, [&](IScriptHost& h) { ScriptFunctions::ExitLevelMapScene(h, root); }},
      {"SceneManager.EnterCastleScene", 1, [&](IScriptHost& h) { ScriptFunctions::EnterCastleScene(h, root); }},
      {"SceneManager.WillExitCastleScene", 0, [&](IScriptHost& h) { ScriptFunctions::WillExitCastleScene(h); }},
      {"SceneManager.ExitCastleScene", 0, [&](IScriptHost& h) { ScriptFunctions::ExitCastleScene(h); }},
      {"SceneManager.EnterMapScene", 1, [&](IScriptHost& h) { ScriptFunctions::EnterMapScene(h, root); }},
      {"SceneManager.ExitMapScene", 0, [&](IScriptHost& h) { ScriptFunctions::ExitMapScene(h); }},
      {"SceneManager.MapTerrainLoadEnd", 0, [&](IScriptHost& h) { ScriptFunctions::MapTerrainLoadEnd(h); }},
      {"SceneManager.EnterSLGPVEBattleScene", 1, [&](IScriptHost& h) { ScriptFunctions::EnterSLGPVEBattleScene(h, root); }},
      {"SceneManager.ExitSLGPVEBattleScene", 1, [&](IScriptHost& h) { ScriptFunctions::ExitSLGPVEBattleScene(h, root); }},
      {"SceneManager.EnterSweetScene", 1, [&](IScriptHost& h) { ScriptFunctions::EnterSweetScene(h, root); }},
      {"SceneManager.ExitSweetScene", 1, [&](IScriptHost& h) { ScriptFunctions::ExitSweetScene(h, root); }},
      {"SceneManager.ExitSweetBattleScene", 0, [&](IScriptHost& h) { ScriptFunctions::ExitSweetBattleScene(h); }},
      {"LuaMain.OnClickDown", 1, [&](IScriptHost& h) { ScriptFunctions::OnClickDown(h, root); }},
      {"LuaMain.OnClickMove", 1, [&](IScriptHost& h) { ScriptFunctions::OnClickMove(h, root); }},
      {"LuaMain.OnClickUp", 1, [&](IScriptHost& h) { ScriptFunctions::OnClickUp(h, root); }},
      {"CityOutBattleView.BattleFinish", 1, [&](IScriptHost& h) { ScriptFunctions::BattleFinish(h, root); }},
      {"CastleCGTimeLineInterface.OnBehaviourPlay", 13, [&](IScriptHost& h) { ScriptFunctions::OnBehaviourPlay(h, Thirteen()); }},
      {"CastleCGTimeLineInterface.OnBehaviourPause", 13, [&](IScriptHost& h) { ScriptFunctions::OnBehaviourPause(h, Thirteen()); }},
      {"CastleCGTimeLineInterface.ProcessFrame", 13, [&](IScriptHost& h) { ScriptFunctions::ProcessFrame(h, Thirteen()); }},
      {"LuaUIHelper.GetMovieTextConfig", 1, [&](IScriptHost& h) { ScriptFunctions::GetMovieTextConfig(h, 2); }},
      {"LuaUIHelper.ShowDialogView", 1, [&](IScriptHost& h) { ScriptFunctions::ShowDialogView(h, 4); }},
      {"LuaUIHelper.GetGuideSanxiaoConfig", 1, [&](IScriptHost& h) { ScriptFunctions::GetGuideSanxiaoConfig(h, 3); }},
      {"LGameUtils.GetTimelineServerGuideValueStr", 1, [&](IScriptHost& h) { ScriptFunctions::GetTimelineServerGuideValueStr(h); }},
      {"LGameUtils.SetTimelineServerGuideValueStr", 2, [&](IScriptHost& h) { ScriptFunctions::SetTimelineServerGuideValueStr(h); }},
      {"LocalNotifactionManager.CreateLocalNotifaction", 0, [&](IScriptHost& h) { ScriptFunctions::CreateLocalNotifaction(h); }},
  };
  for (const auto& c : cases) {
    // Puts the function name into failure messages, since every row fails on the same source
    // lines.
    SCOPED_TRACE(c.fullName);
    // A new host per row means that the single recorded call can only come from this row.
    FakeScriptHost host;
    c.call(host);
    // This has to be an ASSERT because the checks below index calls[0], which would be out of
    // range if nothing was recorded.
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].name + "." + host.calls[0].func, c.fullName);
    // A function without arguments must still receive an empty list, which is distinct from a null
    // one.
    EXPECT_FALSE(host.calls[0].data.isNull());
    EXPECT_EQ(host.calls[0].data.size(), c.argCount);
  }
}

TEST_F(ScriptFunctionsTest, KeysAndTypedResults) {
  FakeScriptHost host;
  // The fake has no answer for this function yet, so the wrapper reports an empty optional. The
  // call is recorded all the same, which the next line relies on.
  EXPECT_EQ(ScriptFunctions::GetMovieTextConfig(host, 3), std::nullopt);
  // The wrapper builds the lookup key itself by appending the number: 3 becomes
  // "dialog_timeline_1_3".
  EXPECT_EQ(host.calls.back().data.at(0).asString(), "dialog_timeline_1_3");
  ScriptFunctions::GetGuideSanxiaoConfig(host, 2);
  EXPECT_EQ(host.calls.back().data.at(0).asString(), "guide_arr_2");
  ScriptFunctions::SetTimelineServerGuideValueStr(host);
  // Both the key and the value are fixed by the wrapper, and the value is sent as the text "1",
  // not as a number.
  EXPECT_EQ(host.calls.back().data, (Args{"TimelineServerGuideValue", "1"}));
  ScriptFunctions::ShowDialogView(host, 7);
  // The dialog number is passed on as a 32-bit integer and not turned into a text key like the two
  // above.
  EXPECT_EQ(host.calls.back().data.at(0).kind(), Value::Kind::Int32);

  // A missing function gives 0 (or nothing); a present one its result.
  EXPECT_EQ(ScriptFunctions::GetTimelineServerGuideValueStr(host), 0);
  // Answers are looked up by "module.function", so the key must match the wrapper's full name
  // exactly.
  host.answers["LGameUtils.GetTimelineServerGuideValueStr"] = Value(int32_t{1});
  EXPECT_EQ(ScriptFunctions::GetTimelineServerGuideValueStr(host), 1);
  host.answers["LuaUIHelper.GetMovieTextConfig"] = Value("table");
  EXPECT_EQ(ScriptFunctions::GetMovieTextConfig(host, 1), Value("table"));
  // A function that exists but returns null looks the same to the caller as one that is missing.
  host.answers["LuaUIHelper.GetMovieTextConfig"] = Value();
  EXPECT_EQ(ScriptFunctions::GetMovieTextConfig(host, 1), std::nullopt);
}

TEST_F(ScriptFunctionsTest, ClosedHostSkipsEveryCallAndWrongClipArgumentCountIsRefused) {
  FakeScriptHost host;
  // While the host is closed, wrappers without a result do nothing and the numeric one falls back
  // to 0. No error is raised, so callers need no check of their own.
  host.open = false;
  ScriptFunctions::EnterHomeScene(host, Value("root"));
  ScriptFunctions::OnBehaviourPlay(host, Thirteen());
  EXPECT_EQ(ScriptFunctions::GetTimelineServerGuideValueStr(host), 0);
  EXPECT_TRUE(host.calls.empty());
  // The default (no script host registered) is the same.
  ScriptFunctions::ExitMapScene(Services::Script());
  EXPECT_EQ(ScriptFunctions::GetTimelineServerGuideValueStr(Services::Script()), 0);

  FakeScriptHost open;
  // The count is checked before the host is contacted: the list has one entry instead of 13, the
  // wrapper throws, and the open host has recorded nothing.
  EXPECT_EQ(ErrorType([&] { ScriptFunctions::ProcessFrame(open, Args{Value(1)}); }), "ArgumentException");
  EXPECT_TRUE(open.calls.empty());
}

TEST_F(ScriptFunctionsTest, LowDeviceAndNotificationsComeFromThePlatformService) {
  auto platform = std::make_shared<FakePlatform>();
  platform->lowLevel = true;
  platform->notifications = "daily";
  Services::SetPlatform(platform);
  // The answer is stored in a global flag, which is what the next line reads instead of asking the
  // platform again.
  Global::CheckLowDevice();
  EXPECT_TRUE(Global::isLowDevice);
  EXPECT_EQ(Global::GetAndClearNotificationTypeStrings(), "daily");
  // The full list proves that each query reached the platform once and in this order, with no
  // extra calls.
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"IsLowLevelDevice", "GetNotificationsStringData"}));
}
