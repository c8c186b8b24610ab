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
  -- Once at home: the demo view over a blurred background; once it is back on its capture,
  -- it stays up for 30 frames and closes.
  if not LuaMain.demoViewShown and LuaDBHelper.GetSceneState() == 2 then
    LuaMain.demoViewShown = true
    UIManager.Instance:ShowLuaNew("UIDemoView")
  end
  if LuaMain.demoViewShown and not LuaMain.demoViewClosed and UIDemoView.root and UIDemoView.root.gameObject.activeSelf then
    LuaMain.demoViewFrames = (LuaMain.demoViewFrames or 0) + 1
    if LuaMain.demoViewFrames >= 30 then
      LuaMain.demoViewClosed = true
      UIManager.Instance:Hide("UIDemoView")
    end
  end
end
function LuaMain.LateUpdate() LuaMain.lateFrames = LuaMain.lateFrames + 1 end
function LuaMain.ClearDB() LuaMain.cleared = true end
return LuaMain
