-- The binding layer's event helper: an ordered list of handlers that can be added, removed
-- and called; a handler that raises does not stop the ones after it.
local event = {}
event.__index = event

function event.new(name)
  return setmetatable({name = name, handlers = {}}, event)
end

function event:Add(fn)
  self.handlers[#self.handlers + 1] = fn
end

function event:Remove(fn)
  for i = #self.handlers, 1, -1 do
    if self.handlers[i] == fn then table.remove(self.handlers, i) return true end
  end
  return false
end

function event:Call(...)
  local failures = {}
  for _, fn in ipairs(self.handlers) do
    local ok, err = pcall(fn, ...)
    if not ok then failures[#failures + 1] = tostring(err) end
  end
  return failures
end

return event
