-- The native modules are present, registered under their names, and nothing native loads
-- from disk.
local function eq(got, want, what)
  if got ~= want then error(string.format("%s: got %s, want %s", what, tostring(got), tostring(want)), 2) end
end
eq(package.cpath, "", "cpath is empty")
eq(require("pb"), pb, "pb")
eq(require("struct"), struct, "struct")
eq(require("lpeg"), lpeg, "lpeg")
local cjson = require("cjson")
eq(cjson.encode({1, 2, 3}), "[1,2,3]", "cjson encode")
eq(cjson.decode('{"a":[1,2]}').a[2], 2, "cjson decode")
eq(pcall(cjson.decode, "{bad"), false, "cjson raises on bad input")
eq(require("cjson.safe").decode("{bad"), nil, "cjson.safe returns nil")
local socket = require("socket.core")
eq(type(socket.gettime()), "number", "socket.core")
local digits = lpeg.C(lpeg.R("09") ^ 1)
eq(lpeg.match(digits, "123abc"), "123", "lpeg match")
eq(pcall(require, "no.such.module"), false, "unknown module fails")
eq(type(arg[0]), "string", "script name in arg[0]")
print("modules ok")
