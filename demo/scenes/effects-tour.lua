-- The effects tour: the staged effect starts again every 120 frames (two seconds at the
-- player's 60 frames per second), so its children hide and reappear one after another.
local staged = Native.Torvo.SceneObject.Find("Staged")
local delay = staged:GetComponent("EffectDelay")

PlayerSummary = PlayerSummary or {}

function Update(frame)
  if frame % 120 == 0 then
    delay.enabled = false
    delay.enabled = true
    PlayerSummary.effects = "staged effect restarted at frame " .. frame
  end
end
