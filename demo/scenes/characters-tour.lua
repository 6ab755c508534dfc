-- The characters tour: the figure's parts become a character (role materials) on the shadow
-- layer; the camera stands behind the wall for two seconds (the wall fades and the figure shows
-- through), then walks round to the side (the wall no longer blocks and is opaque again). A
-- highlight flashes on the figure as the camera arrives.
local T = Native.Torvo
local V = Native.Vantrel
local camera = T.SceneObject.Find("Main Camera")
local figure = T.SceneObject.Find("Figure")
local wall = T.SceneObject.Find("Wall"):GetComponent("MeshRenderer")

-- The imported figure's materials as character materials of the same colours: skin is skin, the
-- rest is opaque cloth and steel.
local function makeCharacter()
  local shadowLayer = T.LayerMask.NameToLayer("ShadowObject")
  for _, path in ipairs({ "Figure/Figure/Body", "Figure/Figure/Hips/Spine/ArmR/HandR/Sword" }) do
    local part = T.SceneObject.Find(path)
    local renderer = part and (part:GetComponent("SkinnedMeshRenderer") or part:GetComponent("MeshRenderer"))
    if renderer then
      local roles = {}
      for i, old in ipairs(renderer.materials) do
        local shader = old.name == "Skin" and "Vantrel/Role/Skin" or "Vantrel/Role/Opaque"
        local m = T.Material(T.Shader.Find(shader))
        m:SetColor("_Color", old:GetColor("_Color"))
        roles[i] = m
      end
      renderer.materials = roles
      part.layer = shadowLayer
    else
      print("characters: the figure has no part " .. path)
    end
  end
end

local from, to = T.Vector3(0, 1.6, -6), T.Vector3(5, 2.2, -3.5)
local target = T.Vector3(0, 0.9, 0)
local function place(frame)
  -- Behind the wall until frame 120, then a walk of 60 frames to the side.
  local t = math.max(0, math.min((frame - 120) / 60, 1))
  camera.transform.position = T.Vector3(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                                        from.z + (to.z - from.z) * t)
  camera.transform:LookAt(target)
end

PlayerSummary = PlayerSummary or {}

function Update(frame)
  if frame == 1 then makeCharacter() end
  place(frame)
  if frame == 180 then figure:GetComponent("RoleVision"):ApplyHighLight(0.5) end
  if frame == 100 or frame == 240 then
    local alpha = wall.material:GetColor("_Color").a
    print(string.format("characters: frame %d, wall alpha %.2f", frame, alpha))
    PlayerSummary.characters = string.format("wall alpha %.2f at frame %d", alpha, frame)
  end
end
