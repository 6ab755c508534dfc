#pragma once
// ShaderID: the shader property names the library uses, turned into the engine's property ids
// once, so per-frame code never hashes a name. Filled on first use; never changes.

namespace Vantrel {

struct ShaderID {
  int Color, RimColor, MainTex, MainTexST, AlphaTex, Cutoff, Wind, GrassNoiseTex, GrassNoise, WavePos,
      ScreenCopy, HightLightStrength, ShadowTex, ShadowMatrix, ShadowCol, ColorBuffer, Skybox, SunPosition,
      SunColor, BlurRadius4, BloomTex, BaseTex, Threshold, SampleScale, BloomParam, LutTex, LutParam,
      VignettingIntensity, Saturation, RadialBlurParam;

  /// The table (process-wide, immutable; property ids are global to the process too).
  static const ShaderID& Get();
};

}  // namespace Vantrel
