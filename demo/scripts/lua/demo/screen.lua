-- The game's own screen once loading is done: a panel with a button, a chat line with a link,
-- an inline image and an animated sticker, and the frame-rate label. The demo then taps the
-- link and the button through the event system, as a player would, and reports what was hit.
local log = require("demo/log")

local M = { done = false }

local T = Native.Torvo
local V2 = T.Vector2
local frame = 0
local chat, button
local clicked = {}

local function child(name, parent, size, at)
  local o = T.SceneObject.New(name)
  o.transform:SetParent(parent.transform, false)
  local rect = o:AddComponent("RectTransform")
  rect.sizeDelta = V2(size[1], size[2])
  rect.anchoredPosition = V2(at[1], at[2])
  return o, rect
end

-- The emoticons are the sprites of a dynamic atlas, named by their ids.
local EMOJI = "newatlas/dynamic/emoji"
local function emoticons(sign)
  local manager = Native.ABDLManager.GetInstance()
  Native.LinkImageText.ImageTexthEvent = function(image, id)
    local sprite = manager:GetAssetByName(EMOJI, id, sign)
    if Native.Torvo.IsNull(sprite) then
      log.error("screen: no emoticon " .. id)
      return
    end
    image.sprite = sprite
  end
  Native.LinkImageText.LinkTexthEvent = function(target)
    return target == "shop_sword" and "#ffd040" or "cyan"
  end
end

function M.show(sign)
  emoticons(sign)
  local root = T.SceneObject.New("Game Screen")
  local canvas = root:AddComponent("Canvas")
  canvas.sortingOrder = 10

  local panel = child("Panel", root, { 560, 320 }, { 0, 0 })
  panel:AddComponent("Image").color = T.Color(0.12, 0.14, 0.22, 0.92)

  chat = child("Chat", panel, { 500, 120 }, { 0, 70 }):AddComponent("LinkImageText")
  chat.fontSize = 26
  chat.color = T.Color(0.92, 0.92, 0.92, 1)
  chat.text = "<a href=shop_sword>Sword of Dawn</a> <quad name=41 size=28 width=1 frame=0/> for sale,\n" ..
              "a sticker <quad name=40 size=28 width=1 frame=2,0.25/> waves"
  chat.onHrefClick:AddListener(function(target)
    clicked[#clicked + 1] = "link " .. target
    log.info("screen: the link '" .. target .. "' was clicked")
  end)

  local buttonObject = child("Buy", panel, { 180, 64 }, { 0, -90 })
  buttonObject:AddComponent("Image").color = T.Color(0.25, 0.72, 0.36, 1)
  button = buttonObject:AddComponent("PellButton")
  button.OnClick:AddListener(function(b)
    clicked[#clicked + 1] = "button " .. b.name
    log.info("screen: the button '" .. b.name .. "' was clicked")
  end)
  local label = child("Label", buttonObject, { 180, 64 }, { 0, 0 }):AddComponent("Text")
  label.text = "Buy"
  label.fontSize = 28
  label.alignment = 4  -- middle centre
  label.color = T.Color(0.05, 0.1, 0.05, 1)
  label.raycastTarget = false

  T.SceneObject.New("FPS"):AddComponent("FPS")
  log.info("screen: shown, with a link, an inline image, a sticker, a button and the frame rate")
end

-- A tap at a point of the screen (pixels from the bottom left), through the event system's ray
-- casts like a finger's. An overlay canvas's world space is the screen, so positions read
-- straight off the transforms.
local function tap(position)
  local events = T.EventSystem.current
  if not events then
    log.error("screen: no event system to tap with")
    return
  end
  events:Click(position)
end

function M.update()
  if not chat or M.done then return end
  frame = frame + 1
  if frame == 15 then
    local p = chat.transform.position
    -- The chat's rectangle is 500 x 120 around its position; the link starts at its top left.
    tap(V2(p.x - 250 + 12, p.y + 60 - 14))
  elseif frame == 30 then
    local p = button.transform.position
    tap(V2(p.x, p.y))
  elseif frame == 45 then
    M.done = true
    PlayerSummary.screen = #clicked > 0 and table.concat(clicked, ", ") .. " clicked" or "nothing was clicked"
    log.info("screen: " .. PlayerSummary.screen)
  end
end

return M
