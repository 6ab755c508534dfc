-- The water scene's tour: the camera looks over the lake for 40 frames, then dives below the
-- surface and looks along the lake bed.
local camera = Native.Torvo.SceneObject.Find("Main Camera")

function Update(frame)
  if frame == 40 then
    camera.transform.position = Native.Torvo.Vector3(-2, -0.7, -2)
    camera.transform.eulerAngles = Native.Torvo.Vector3(8, 0, 0)
    print("water: frame " .. frame .. ", under the surface")
  end
end
