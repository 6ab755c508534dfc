-- Walks the marker over the navigation mesh: each frame a short walk along the mesh; where one
-- is stopped (the pillar, the mesh's edge) the marker turns right. The east half is area 31,
-- walked on through the mask of LeftOperation({0, 31}).
local U, V3 = Native.LuaUtils, Native.Torvo.Vector3
local walker = Native.Torvo.SceneObject.Find("Walker")
local mask = U.LeftOperation({0, 31})
local step = 0.2
local dir = V3(1, 0, 0)
local turns = 0

local function ground(p)
  return U.NavMeshSamplePosition(p, mask)
end

local pos = ground(V3(-9, 0, 0))

function Update(frame)
  local target = V3(pos.x + dir.x * step, pos.y, pos.z + dir.z * step)
  local reached = U.NavMeshRaycast(pos, target, mask)
  if reached.x ~= target.x or reached.z ~= target.z then
    turns = turns + 1
    print(string.format("navigation: frame %d, stopped at (%.1f, %.1f), turn %d", frame, reached.x, reached.z, turns))
    dir = V3(dir.z, 0, -dir.x)
  end
  pos = reached
  walker.transform.position = V3(pos.x, pos.y + 0.4, pos.z)
end
