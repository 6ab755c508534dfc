-- The physics scene's script: at frame 60 the trigger is moved against the crate, which breaks
-- it, and the ragdoll is pushed over; at frame 75 the trigger goes back to its place.
local T = Native.Torvo
local breaker = T.SceneObject.Find("Breaker")
local ragdoll = T.SceneObject.Find("Ragdoll"):GetComponent("Ragdoll")

PlayerSummary = PlayerSummary or {}

function Update(frame)
  if frame == 60 then
    breaker.transform.position = T.Vector3(0, 0.5, -0.7)
    ragdoll:ApplyForce(T.Vector3(0.6, 0, 0.3))
    print("physics: frame 60, the trigger meets the crate")
  elseif frame == 75 then
    breaker.transform.position = T.Vector3(2.2, 0.3, -1.5)
  end
end
