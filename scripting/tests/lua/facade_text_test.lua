-- LuaUtils' text members called as the game's scripts call them.
local U = LuaUtils

local function eq(got, want, what)
  assert(got == want, (what or "") .. ": got '" .. tostring(got) .. "', want '" .. tostring(want) .. "'")
end
local function fails(pattern, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, "expected an error containing '" .. pattern .. "'")
  assert(tostring(err):find(pattern, 1, true), "error '" .. tostring(err) .. "' lacks '" .. pattern .. "'")
end

-- Countdown texts.
for _, c in ipairs({{0, "00:00:00"}, {86399, "23:59:59"}, {86400, "1d 00:00:00"}, {8639999, "99d 23:59:59"},
                    {8640000, "99 +"}, {3 * 86400 + 4 * 3600 + 10, "3d 04:00:10"}}) do
  eq(U.GetTimeChange(c[1]), c[2], "GetTimeChange " .. c[1])
end
eq(U.GetTimeSpriteChange(86400 + 3600 + 60 + 1), "01010101", "GetTimeSpriteChange")

-- Keys that are missing come back as themselves; a trailing BEL is stripped.
eq(U.GetLanguage("no_such_key"), "no_such_key")
eq(U.GetLanguage("\a"), "")
eq(U.GetLanguage("title\a", false), U.GetLanguage("title", false))
fails("id", U.GetLanguage, nil)

-- Formatting.
eq(U.FormatDirect("{0} has {1:D3}", {"Ann", 7}), "Ann has 007")
eq(U.Format("{2}", {1, 2}), "[FF0000]Format error :{2}[-]")
eq(U.FormatText("{who} wins", {"who", "Bo", "extra"}), "Bo wins")
eq(U.FormatDesc("{a} and {b}", {1, 2}), "1 and 2")
fails("placeholder", U.FormatDesc, "nothing here", {1})
eq(table.concat(U.SplitDesc("a,,b"), "|"), "a||b")

-- Links.
eq(U.CheckUrl("see [url]x[/url]!"), "[000000]see [url=jumpUrl:x][u][0033FF]x[-][/u][/url]!")
eq(U.CheckUrl("x[/url]y[url]z[/url]"), "[000000]x[/url]y[url=jumpUrl:z][u][0033FF]z[-][/u][/url]")
eq(U.CheckUrl("[url]a"), "[000000][url]a")
eq(U.CheckUrl("no links"), "[000000]no links")

-- UTF-16 positions.
eq(U.Substring("héllo", 2), "hé")
fails("out of range", U.Substring, "abc", 4)
eq(U.GetStringLength(nil), 0)
eq(U.GetStringLength("é"), 1)
eq(U.GetNoSymbolString("[00FF00]go[-]"), "go")

-- An argument too many is an error naming the member.
fails("LuaUtils.GetTimeChange", U.GetTimeChange, 1, 2)

-- Without the emoticon atlas nothing is added.
eq(U.JudgeHaveEmajiAddHeight("0123456789ab[#001]cd", 10, 5), 0)
print("facade text ok")
