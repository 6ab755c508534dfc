-- The widgets tour: taps the chat line's link and the button through the event system, as a
-- finger would, and prints what the taps reached.
local T = Native.Torvo
local chat = T.SceneObject.Find("Screen/Canvas/Panel/Chat"):GetComponent("LinkImageText")
local button = T.SceneObject.Find("Screen/Canvas/Panel/Buy"):GetComponent("PellButton")

PlayerSummary = PlayerSummary or {}
local heard = {}
chat.onHrefClick:AddListener(function(target) heard[#heard + 1] = "link " .. target end)
button.OnClick:AddListener(function() heard[#heard + 1] = "button Buy" end)

-- The screen is 1280 x 720 with the canvas at scale 1: canvas units from the screen's middle.
local function tap(x, y) T.EventSystem.current:Click(T.Vector2(640 + x, 360 + y)) end

function Update(frame)
  if frame == 30 then
    tap(-280 + 14, 130 + 40 - 14)  -- the first character of the chat line: the link
  elseif frame == 45 then
    tap(0, -130)                   -- the middle of the button
  elseif frame == 60 then
    PlayerSummary.widgets = #heard > 0 and table.concat(heard, ", ") or "nothing tapped"
    print("widgets: " .. PlayerSummary.widgets)
  end
end
