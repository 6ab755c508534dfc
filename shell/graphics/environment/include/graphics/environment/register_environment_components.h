#pragma once
// Makes the environment part's components creatable from scene documents and templates and
// reachable from scripts, and its shaders known to the engine.

namespace Vantrel {
/// Registers Water (Native.Vantrel.Water.Water), RefractWater (Native.Vantrel.RefractWater) and
/// UnderWater (Native.UnderWater) and UnderWaterCameraAnimation, and the vegetation's Wind,
/// HeightFog, VegetationSetup, DetailInfo, CombinedGrassMesh, VegetationEdit and TerrainRenderer
/// (Native.Vantrel.<name>), each with its one description in torvo::ComponentRegistry, and the
/// part's shaders ("Hiden/Vantrel/Nature/Water", "Vantrel/Nature/Lake Bed", the terrain's
/// "Vantrel/Terrain/Terrain4Layer", the two grass shaders and their combined replacements); the
/// character part's too, whose depth shader the water uses. Idempotent; main thread, before the
/// first document is read and before the Lua state is made.
void RegisterEnvironmentComponents();
}  // namespace Vantrel
