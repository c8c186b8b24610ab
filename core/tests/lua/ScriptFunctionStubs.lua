-- A recording stand-in for the game's Lua functions that the native scene, effect, battle
-- and platform subsystems call by name (the functions of core/Services.h ScriptFunctions).
-- Every call is appended to ScriptFunctionStubs.calls as {name = "Module.Func", n = argc,
-- args = {...}}; results can be set in ScriptFunctionStubs.results["Module.Func"].
-- Scene tests require it to stand in for the scripts.
local M = { calls = {}, results = {} }

local functions = {
  SceneManager = { "EnterHomeScene", "ExitHomeScene", "EnterLevelMapScene", "ExitLevelMapScene",
                   "EnterCastleScene", "WillExitCastleScene", "ExitCastleScene", "EnterMapScene",
                   "ExitMapScene", "MapTerrainLoadEnd", "EnterSLGPVEBattleScene", "ExitSLGPVEBattleScene",
                   "EnterSweetScene", "ExitSweetScene", "ExitSweetBattleScene" },
  LuaMain = { "OnClickDown", "OnClickMove", "OnClickUp" },
  CityOutBattleView = { "BattleFinish" },
  CastleCGTimeLineInterface = { "OnBehaviourPlay", "OnBehaviourPause", "ProcessFrame" },
  LuaUIHelper = { "GetMovieTextConfig", "ShowDialogView", "GetGuideSanxiaoConfig" },
  LGameUtils = { "GetTimelineServerGuideValueStr", "SetTimelineServerGuideValueStr" },
  LocalNotifactionManager = { "CreateLocalNotifaction" },
}

local defaults = {
  ["LuaUIHelper.GetMovieTextConfig"] = function(key) return { txt = "movie text " .. tostring(key) } end,
  ["LuaUIHelper.GetGuideSanxiaoConfig"] = function(key) return { key = key } end,
  ["LGameUtils.GetTimelineServerGuideValueStr"] = function() return 0 end,
}

for module, names in pairs(functions) do
  local t = _G[module] or {}
  _G[module] = t
  for _, fname in ipairs(names) do
    local full = module .. "." .. fname
    t[fname] = function(...)
      M.calls[#M.calls + 1] = { name = full, n = select("#", ...), args = { ... } }
      local r = M.results[full]
      if r ~= nil then return r end
      local d = defaults[full]
      if d then return d(...) end
    end
  end
end

function M.Reset()
  M.calls = {}
  M.results = {}
end

function M.Count(full)
  local n = 0
  for _, c in ipairs(M.calls) do
    if c.name == full then n = n + 1 end
  end
  return n
end

ScriptFunctionStubs = M
return M
