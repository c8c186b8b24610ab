-- Every bus command reaches Lua here; the listeners of one command run in the order added.
local event = require("tolua_event")

SceneManager = {listeners = {}, received = {}, homeNeedRes = {}}
-- The sprite sheet of the soldier walking at Home (LuaMain.Update).
SceneManager.homeNeedRes[#SceneManager.homeNeedRes + 1] = {type = "SpriteAtlas", name = "army"}

function SceneManager.AddListener(cmd, fn)
  local e = SceneManager.listeners[cmd]
  if not e then
    e = event.new("cmd " .. cmd)
    SceneManager.listeners[cmd] = e
  end
  e:Add(fn)
end

function SceneManager.TransmitGlobalMessage(cmd, ...)
  SceneManager.received[#SceneManager.received + 1] = cmd
  local e = SceneManager.listeners[cmd]
  if e then e:Call(...) end
end

-- The resources the home scene needs besides its resource group, as {type = asset type name,
-- name = resource id}; a fresh array on every call (empty when the home needs nothing more).
function SceneManager.GatherHomeNeedRes()
  local list = {}
  for i, e in ipairs(SceneManager.homeNeedRes) do list[i] = {type = e.type, name = e.name} end
  return list
end

return SceneManager
