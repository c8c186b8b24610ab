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
  -- Once at home: the alliance flag over the home root, once its texture bundle is loaded.
  if not LuaMain.flagAsked and LuaDBHelper.GetSceneState() == 2 then
    LuaMain.flagAsked = true
    LuaUtils.Load("TexturePack", "MapAllianceFlagTex", function()
      LuaUtils.SetAllianceFlag(GameObject.Find("HomeRoot"), 1)
    end)
  end
end
function LuaMain.LateUpdate() LuaMain.lateFrames = LuaMain.lateFrames + 1 end
function LuaMain.ClearDB() LuaMain.cleared = true end
return LuaMain
