-- Checks the recording stub of the functions called by name.
local stubs = require("ScriptFunctionStubs")

local function check(cond, msg)
  if not cond then error(msg, 2) end
end

SceneManager.EnterHomeScene("root")
SceneManager.WillExitCastleScene()
check(stubs.Count("SceneManager.EnterHomeScene") == 1, "EnterHomeScene not recorded")
check(stubs.calls[1].n == 1 and stubs.calls[1].args[1] == "root", "argument not recorded")
check(stubs.calls[2].n == 0, "WillExitCastleScene takes no argument")

CastleCGTimeLineInterface.ProcessFrame(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)
check(stubs.calls[3].n == 13, "ProcessFrame should record 13 arguments")

check(LuaUIHelper.GetMovieTextConfig("dialog_timeline_1_2").txt == "movie text dialog_timeline_1_2", "movie text")
check(LGameUtils.GetTimelineServerGuideValueStr("TimelineServerGuideValue") == 0, "guide value default")
stubs.results["LGameUtils.GetTimelineServerGuideValueStr"] = 1
check(LGameUtils.GetTimelineServerGuideValueStr("TimelineServerGuideValue") == 1, "configured result")

LocalNotifactionManager.CreateLocalNotifaction()
check(stubs.Count("LocalNotifactionManager.CreateLocalNotifaction") == 1, "notification call")

stubs.Reset()
check(#stubs.calls == 0, "reset")
-- A function outside the contract does not exist.
check(SceneManager.NoSuchFunction == nil, "only the named functions exist")
print("ScriptFunctionStubs ok")
