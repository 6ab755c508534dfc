-- The showcase tour: the camera moves along a fixed path round the scene while the quality
-- setting steps down from the highest level to the lowest and back up.
local V = Native.Vantrel
local camera = Native.Torvo.SceneObject.Find("Main Camera")

-- Frame at which each quality level (the scripts' 1..4) is written.
local levels = { [1] = 4, [40] = 3, [80] = 2, [120] = 1, [160] = 4 }

-- The path: an arc in front of the scene, 200 frames from left to right.
local function place(frame)
  local t = math.min(frame / 200, 1)
  local angle = math.rad(-25 + 50 * t)
  local radius = 11
  local x, z = radius * math.sin(angle), 4 - radius * math.cos(angle)
  camera.transform.position = Native.Torvo.Vector3(x, 4, z)
  camera.transform.eulerAngles = Native.Torvo.Vector3(18, math.deg(-angle), 0)
end

PlayerSummary = PlayerSummary or {}

-- After the tour, from frame 205 on: below the lake's surface, looking across its bed.
local function dive()
  camera.transform.position = Native.Torvo.Vector3(-4.5, 0.15, -3.3)
  camera.transform.eulerAngles = Native.Torvo.Vector3(4, 0, 0)
end

-- The post effects: the UI drawn grey from the start, a screen transition near the end.
local uiPost = Native.Torvo.SceneObject.Find("UICamera"):GetComponent("UIPostProcess")
local transitionAt = 185
-- The shafts' sun is a root of its own (scene references stay within one root).
camera:GetComponent("OrinPostEffect")._sunTransform = Native.Torvo.SceneObject.Find("Sun Position").transform

-- The props never move: combine them into static batches once loaded, and build every shader
-- the scene draws with before its first frame.
V.GraphicsOptimizer.StaticBatchingCombine(Native.Torvo.SceneObject.Find("Props"))
V.GraphicsOptimizer.PreloadAllShaders()

-- The fence posts' distance cut-offs, evaluated by a culler on the tour's camera.
local culler = camera:AddComponent("DistanceCuller")
local posts = {}
for i = 1, 14 do
  posts[i] = Native.Torvo.SceneObject.Find("Props/Post " .. i)
  culler:AddLOD(posts[i]:GetComponent("DistanceLOD"))
end
local function reportPosts(frame)
  local shown = {}
  for i, post in ipairs(posts) do
    if post:GetComponent("MeshRenderer").enabled then shown[#shown + 1] = i end
  end
  print("showcase: frame " .. frame .. ", fence posts shown " .. table.concat(shown, " "))
end

-- The figure is the player's character: the scenery fade follows it, its parts cast the shadow.
local function placeCharacter()
  Native.GraphicsManager.RolePosition = Native.Torvo.SceneObject.Find("Figure").transform.position
  for _, path in ipairs({ "Figure/Figure/Body", "Figure/Figure/Hips/Spine/ArmR/HandR/Sword" }) do
    local part = Native.Torvo.SceneObject.Find(path)
    if part then part.layer = Native.Torvo.LayerMask.NameToLayer("ShadowObject") end
  end
end

-- The meadow: its painted grass combined at load (its set-up shows the combined meshes by the
-- vegetation level), in a pale mist.
Native.Torvo.RenderSettings.fogColor = Native.Torvo.Color(0.86, 0.88, 0.9, 1)
if V.GraphicsOptimizer.OptimizeGrass(Native.Torvo.SceneObject.Find("Meadow")) then
  Native.Torvo.SceneObject.Find("Meadow/Painted"):SetActive(false)
end

function Update(frame)
  if frame == 2 or frame == 200 or frame == 252 then reportPosts(frame) end
  if frame == 1 then placeCharacter() end
  if frame == 1 then uiPost:UpdateKeywords() end
  if frame == transitionAt then camera:GetComponent("SceneFade"):Fade() end
  if levels[frame] then
    V.GraphicsSetup.QualityLevel = levels[frame]
    print("showcase: frame " .. frame .. ", quality level " .. V.GraphicsSetup.QualityLevel)
  end
  if frame >= 205 then dive() else place(frame) end
end

-- The quality round, from frame 250 on (the transition of frame 185 is over by then, even at 60
-- frames a second): one still view of the whole scene, game time stopped (and the red cube's
-- turn with it), each quality level (4, 3, 2, 1) held ten frames, then the highest again. The
-- pictures at 258, 268, 278 and 288 differ by their quality level alone. The tour ends at frame
-- 300, and the player with it.
local roundFrom = 250
local roundLevels = { 4, 3, 2, 1 }
local spin = Native.Torvo.SceneObject.Find("Bright/Red"):GetComponent("Spin")
local tourUpdate = Update
function Update(frame)
  tourUpdate(frame)
  if frame < roundFrom then return end
  if frame == roundFrom then
    Native.Torvo.Time.timeScale = 0
    spin.enabled = false
  end
  camera.transform.position = Native.Torvo.Vector3(0.5, 5.5, -9.5)
  camera.transform.eulerAngles = Native.Torvo.Vector3(24, 0, 0)
  local step = (frame - roundFrom) // 10 + 1
  local level = roundLevels[step] or 4
  if V.GraphicsSetup.QualityLevel ~= level - 1 then
    V.GraphicsSetup.QualityLevel = level
    print("showcase: frame " .. frame .. ", quality level " .. V.GraphicsSetup.QualityLevel .. " (still)")
  end
  if frame == roundFrom + 50 then
    print("showcase: the tour is over")
    Native.Torvo.Application.Quit()
  end
end
