LuaUIHelper = {resets = 0}
-- Called after every show of a Lua view with the view's root object.
function LuaUIHelper.ResetLabelText(root)
  LuaUIHelper.resets = LuaUIHelper.resets + 1
  LuaUIHelper.lastRoot = root
end
return LuaUIHelper
