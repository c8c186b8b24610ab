Demo = {name = "demo"}

-- The local notifications the game schedules when it goes to the background.
LocalNotifactionManager = {}
function LocalNotifactionManager.CreateLocalNotifaction()
  LuaUtils.AddLocalNotification("Demo", "Your troops are back home", 3725.9, "march")
  -- The demo's tour of the maps starts after a return from the background.
  if LuaMain.tour then LuaMain.tour.armed = true end
end

return Demo
