-- The vegetation scene's tour: at load the painted grass is combined into lightmapped meshes
-- (the area's set-up shows them at its start, by the vegetation level) and the painted tufts are
-- put away; the height fog takes a pale mist colour. Then the camera stays while the wind blows.
local V = Native.Vantrel
local meadow = Native.Torvo.SceneObject.Find("Meadow")

Native.Torvo.RenderSettings.fogColor = Native.Torvo.Color(0.86, 0.88, 0.9, 1)
if V.GraphicsOptimizer.OptimizeGrass(meadow) then
  Native.Torvo.SceneObject.Find("Meadow/Painted"):SetActive(false)
  print("vegetation: painted grass combined")
else
  print("vegetation: the painted grass stays as it is")
end

function Update(frame)
  if frame == 1 then
    print("vegetation: level " .. V.VegetationQuality.QualityLevel .. ", grass set-up " .. tostring(V.VegetationSetup.Instance ~= nil))
  end
end
