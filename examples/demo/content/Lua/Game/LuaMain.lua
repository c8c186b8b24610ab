LuaMain = {}
function LuaMain.GameLuas() return {"Demo"} end
return LuaMain
