-- The demo's Lua view: a full-screen view on the default layer whose template is the
-- package "uidemoview".
UIDemoView = {calls = {}}

local function note(name) UIDemoView.calls[#UIDemoView.calls + 1] = name end

function UIDemoView.GetParameter()
  note("GetParameter")
  return {
    layer = 3,
    isFull = true,
    needResAssetBundle = {{type = "GameUI", name = "uidemoview"}},
    prefabPackage = "uidemoview",
  }
end
function UIDemoView.Init(tf, host)
  note("Init")
  UIDemoView.root = tf
  UIDemoView.host = host
  UIDemoView.closeClicks = 0
  local title = tf:Find("LB_Title")
  if title then title:GetComponent("UILabel").text = "Demo" end
  -- The blurred background behind the view (the widget "Blur" of the template).
  local blur = tf:Find("Blur")
  if blur then UIDemoView.blur = blur:GetComponent("UITexture") end
  local close = tf:Find("BT_Close")
  if close then
    UIEventListener.Get(close.gameObject).onClick = function(go) UIDemoView.closeClicks = UIDemoView.closeClicks + 1 end
  end
end
function UIDemoView.Adaptive() note("Adaptive") end
function UIDemoView.LanguageText() note("LanguageText") end
function UIDemoView.Show(data)
  note("Show")
  UIDemoView.data = data
  -- Hidden until the blurred capture of what lies beneath arrives, then shown on it.
  if UIDemoView.blur then UIDemoView.host:CreateBlurBackground(UIDemoView.blur) end
end
function UIDemoView.Hide() note("Hide") end
function UIDemoView.Back() note("Back") end
function UIDemoView.Dispose() note("Dispose") end
function UIDemoView.RecvMsg(cmd, data) note("RecvMsg " .. cmd) end

return UIDemoView
