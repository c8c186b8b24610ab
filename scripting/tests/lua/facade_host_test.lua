-- The bus, preference, device, second-facade and data-query members called from a script.
local U, V, D = LuaUtils, LuaUtilsCallAfterCheckGlobalVersionCode, LuaDBHelper

local function fails(pattern, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, "expected an error containing '" .. pattern .. "'")
  assert(tostring(err):find(pattern, 1, true), "error '" .. tostring(err) .. "' lacks '" .. pattern .. "'")
end

-- Bus: a Lua function listens, once however often it is added, until it is removed.
local got = {}
local function onMsg(cmd, data) got[#got + 1] = cmd .. "=" .. tostring(data[1]) end
U.AddMessage(9901, onMsg)
U.AddMessage(9901, onMsg)
U.SendMessage(9901, {"one"})
U.RemoveMessage(9901, onMsg)
U.SendMessage(9901, {"two"})
assert(table.concat(got, ",") == "9901=one", table.concat(got, ","))

-- Preferences: defaults, then what was stored.
assert(U.PlayerPrefsGetInt("facade_never_set") == 0)
assert(U.PlayerPrefsGetString("facade_never_set") == "")
U.PlayerPrefsSetInt("facade_n", 5)
U.PlayerPrefsSetString("facade_s", "v")
assert(U.PlayerPrefsHasKey("facade_n") and U.PlayerPrefsGetInt("facade_n") == 5 and U.PlayerPrefsGetString("facade_s") == "v")
U.PlayerPrefsDelete("facade_n")
assert(not U.PlayerPrefsHasKey("facade_n"))

-- Device.
for _ = 1, 100 do
  assert(U.RandomInt(3, 3) == 3)
  local v = U.RandomInt(2147483646, 2147483647)
  assert(v == 2147483646 or v == 2147483647)
end
assert(U.GetKeyboardHeight() == 0)
assert(U.IsIOS() == false and U.IsUnityEditor() == false)

-- Second facade: a stable install id kept in the preference, and its two fields.
local guid = V.GetGUID()
assert(guid:match("^%x%x%x%x%x%x%x%x%-%x%x%x%x%-%x%x%x%x%-%x%x%x%x%-%x%x%x%x%x%x%x%x%x%x%x%x$"), guid)
assert(V.GetGUID() == guid and U.PlayerPrefsGetString("guid") == guid)
assert(V.sub_app_id == "" and V.blockAppPause == false)
V.sub_app_id = "20001"
V.blockAppPause = true
assert(V.sub_app_id == "20001" and V.blockAppPause == true)
-- Without the view manager there is no capture component to arm.
fails("LuaUtilsCallAfterCheckGlobalVersionCode.Screenshot: no capture component on the UI camera", V.Screenshot)

-- Data queries before a server, a scene machine or a camera controller exist.
assert(D.ServerCode == 999)
assert(D.GetSceneState() == 0 and D.GetPrevStateScene() == 0)
D.SetSceneState(2)  -- logs "Global.sceneFSM == null"
assert(D.GetSceneState() == 0)
assert(D.IsTouch(0.2) == true)
fails("scene camera controller", D.GetCameraScale)
assert(D.IsUseSdk() == false)
assert(type(D.SysTime) == "number" and type(D.ServerTime) == "string")
print("facade host ok")
