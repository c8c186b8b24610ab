-- luarun must exit non-zero when a script raises.
local function inner() error("expected failure") end
inner()
