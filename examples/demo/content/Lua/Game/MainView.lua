-- The world map's main view (shown by the map state when its scene is loaded): an empty
-- built-in panel on the scene layer; it records what the view host asked of it.
MainView = {calls = {}}

local function note(name) MainView.calls[#MainView.calls + 1] = name end

function MainView.GetParameter()
  note("GetParameter")
  return {layer = 2, isFull = false, needResAssetBundle = {}, prefabPackage = "MainView"}
end
function MainView.Init(tf, host) note("Init") MainView.root = tf end
function MainView.Adaptive() note("Adaptive") end
function MainView.LanguageText() note("LanguageText") end
function MainView.Show(data) note("Show") end
function MainView.Hide() note("Hide") end
function MainView.Back() note("Back") end
function MainView.Dispose() note("Dispose") end
function MainView.RecvMsg(cmd, data) note("RecvMsg " .. cmd) end

return MainView
