LuaMain = {frames = 0, lateFrames = 0}
function LuaMain.GameLuas() return {"Demo", "LuaUIHelper", "SceneManager", "LGameUtils", "LuaReceiver", "LuaSender"} end
function LuaMain.GameLuas2() return {} end
function LuaMain.Update()
  LuaMain.frames = LuaMain.frames + 1
  -- Once in the home state (2): the help pages in the web view.
  if not LuaMain.helpShown and LuaDBHelper.GetSceneState() == 2 then
    LuaMain.helpShown = true
    LuaDBHelper.HelperCenter()
  end
  -- Once at home: a waving alliance flag, given its flag once the flag textures are loaded.
  if not LuaMain.flagAsked and LuaDBHelper.GetSceneState() == 2
      and LuaUtilsCallAfterCheckGlobalVersionCode.GetActiveSceneName() == "Home" then
    LuaMain.flagAsked = true
    LuaUtils.Load("Map", "AllianceFlag", function()
      local flag = LuaUtils.GetResourceGO("AllianceFlag", "AllianceFlag")
      LuaUtils.Load("TexturePack", "MapAllianceFlagTex", function()
        LuaUtils.SetAllianceFlag(flag, 1)
      end)
    end)
  end
  -- Once the Home scene is up: a soldier walking in a loop on the sprite sheet "army" (action
  -- Walk, direction 0), ticked by the AnimationManager.
  if not LuaMain.army and LuaUtilsCallAfterCheckGlobalVersionCode.GetActiveSceneName() == "Home" then
    local manager = AnimationManager.Instance
    LuaMain.army = manager:Create(true)
    LuaMain.army:Play("army", 2, 0, false, 2147483647, 0, 0)
    manager:Add(LuaMain.army)
  end
end
function LuaMain.LateUpdate() LuaMain.lateFrames = LuaMain.lateFrames + 1 end
function LuaMain.ClearDB() LuaMain.cleared = true end
return LuaMain
