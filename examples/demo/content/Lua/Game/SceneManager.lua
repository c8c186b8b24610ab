-- Every bus command reaches Lua here; the listeners of one command run in the order added.
local event = require("tolua_event")

SceneManager = {listeners = {}, received = {}}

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

return SceneManager
