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
  LuaMain.Tour()
  -- Once at home: the demo view over a blurred background; once it is back on its capture,
  -- it stays up for 30 frames and closes.
  if not LuaMain.demoViewShown and LuaDBHelper.GetSceneState() == 2
      and LuaUtilsCallAfterCheckGlobalVersionCode.GetActiveSceneName() == "Home" then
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
-- The tour after Home, once the game has been to the background (the demo's input script
-- does that first; runs without it stay at home): 90 frames at home, then the world map (3)
-- until a touch of its ground was lifted (30 frames more) or 900 frames passed, then the
-- level map (10) for 180 frames, then home (2) again. The input script's drags and pinches
-- fall into the two map visits.
LuaMain.tour = {armed = false, step = 0, frames = 0, liftedAt = nil, downs = 0, moves = 0, ups = 0, lastHit = nil}
function LuaMain.Tour()
  local tour = LuaMain.tour
  local state = LuaDBHelper.GetSceneState()
  if tour.step == 0 and (state ~= 2 or not tour.armed) then return end
  tour.frames = tour.frames + 1
  if tour.step == 0 and tour.frames >= 90 then
    tour.step, tour.frames = 1, 0
    LuaDBHelper.SetSceneState(3)
  elseif tour.step == 1 and ((tour.liftedAt and tour.frames >= tour.liftedAt + 30) or tour.frames >= 900) then
    tour.step, tour.frames = 2, 0
    LuaDBHelper.SetSceneState(10)
  elseif tour.step == 2 and tour.frames >= 180 then
    tour.step, tour.frames = 3, 0
    LuaDBHelper.SetSceneState(2)
  end
end
-- Scene touches: the object hit and where.
function LuaMain.LogHit(what, hit)
  local go = hit.gameObject
  local p = hit.point
  local name = go and go.name or "nothing"
  LuaMain.tour.lastHit = name
  print(string.format("LuaMain.%s %s at (%.1f, %.1f, %.1f)", what, name, p.x, p.y, p.z))
end
function LuaMain.OnClickDown(hit)
  LuaMain.tour.downs = LuaMain.tour.downs + 1
  LuaMain.LogHit("OnClickDown", hit)
end
function LuaMain.OnClickMove(hit) LuaMain.tour.moves = LuaMain.tour.moves + 1 end
function LuaMain.OnClickUp(hit)
  local tour = LuaMain.tour
  tour.ups = tour.ups + 1
  if tour.step == 1 and not tour.liftedAt then tour.liftedAt = tour.frames end
  LuaMain.LogHit("OnClickUp", hit)
end
return LuaMain
