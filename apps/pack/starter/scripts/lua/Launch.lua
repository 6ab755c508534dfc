-- The entry module: the shell requires it once the update is done and calls the four functions
-- below. This one builds a first screen, a title and a button that counts its clicks.
local T = Native.Torvo

local title, clicks = nil, 0

-- Edit this text and save while `torvo-player --scripts` runs: the title changes on the next frame.
local function TitleText() return "Hello from Launch.lua" end

-- A UI object under `parent`, centred at (x, y) pixels from the parent's centre.
local function Widget(name, parent, x, y, width, height)
  local object = T.SceneObject(name)
  local rect = object:AddComponent("RectTransform")
  object.transform:SetParent(parent.transform, false)
  rect.sizeDelta = T.Vector2(width, height)
  rect.anchoredPosition = T.Vector2(x, y)
  return object
end

function LaunchStart()
  -- The launcher's update window has shown the start until now: the game's own screen takes over.
  Native.HotFixWindow.OnDestroy()
  local screen = T.SceneObject("Screen")
  screen:AddComponent("RectTransform")
  screen:AddComponent("Canvas")

  title = Widget("Title", screen, 0, 80, 600, 80):AddComponent("Text")
  title.text = TitleText()
  title.fontSize = 40
  title.alignment = 4  -- middle centre
  title.color = T.Color(1, 1, 1, 1)

  local buttonObject = Widget("Button", screen, 0, -40, 260, 80)
  buttonObject:AddComponent("Image").color = T.Color(0.2, 0.5, 0.9, 1)
  local button = buttonObject:AddComponent("PellButton")
  local label = Widget("Label", buttonObject, 0, 0, 260, 80):AddComponent("Text")
  label.text = "Click me"
  label.fontSize = 28
  label.alignment = 4
  button.OnClick:AddListener(function()
    clicks = clicks + 1
    title.text = "Clicked " .. clicks .. (clicks == 1 and " time" or " times")
  end)
end

function LaunchUpdate() end
function LaunchLateUpdate() end
-- "ApplicationPause" with true or false when the game is paused or resumed.
function LaunchCommand(command, value) end

-- Called after a saved edit of this file is reloaded (torvo-player --scripts): the new code runs
-- with fresh locals, so it finds the screen it built before by name.
return {
  OnReload = function()
    local object = T.SceneObject.Find("Screen/Title")
    if object then object:GetComponent("Text").text = TitleText() end
    print("Launch.lua reloaded")
  end,
}
