LuaMain = {frames = 0, lateFrames = 0}
function LuaMain.GameLuas() return {"Demo", "LuaUIHelper", "SceneManager", "LGameUtils", "LuaReceiver", "LuaSender"} end
function LuaMain.GameLuas2() return {} end
function LuaMain.Update() LuaMain.frames = LuaMain.frames + 1 end
function LuaMain.LateUpdate() LuaMain.lateFrames = LuaMain.lateFrames + 1 end
function LuaMain.ClearDB() LuaMain.cleared = true end
return LuaMain
