-- Small game-wide helpers of the script side.
LGameUtils = {timelineServerGuide = {}}

-- The stored guide value of key (the opening guide's done flag is "TimelineServerGuideValue"),
-- as an integer; 0 while nothing was stored.
function LGameUtils.GetTimelineServerGuideValueStr(key)
  return math.floor(tonumber(LGameUtils.timelineServerGuide[key]) or 0)
end

-- Stores the guide value of key (a number or its text).
function LGameUtils.SetTimelineServerGuideValueStr(key, value)
  LGameUtils.timelineServerGuide[key] = tostring(value)
end

return LGameUtils
