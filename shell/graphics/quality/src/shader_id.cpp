/*
 * Resolves the shader property names to engine ids once and hands every caller the same constant
 * table, so that code setting shader values need not look names up by string each time.
 */
#include "graphics/quality/shader_id.h"

#include "torvo/render/shader_values.h"

namespace Vantrel {

const ShaderID& ShaderID::Get() {
  using torvo::PropertyToID;
  // Built on the first call and kept for the life of the process. Designated initializers must
  // follow the order in which ShaderID declares its fields, so a new entry needs the same position
  // in both places; a field left out here can still compile and would hold a default instead of a
  // resolved id. The string is what has to match the shader, not the field name:
  // HightLightStrength, for one, resolves "_HighLightStrength".
  static const ShaderID ids{
      .Color = PropertyToID("_Color"),
      .RimColor = PropertyToID("_RimColor"),
      .MainTex = PropertyToID("_MainTex"),
      .MainTexST = PropertyToID("_MainTex_ST"),
      .AlphaTex = PropertyToID("_AlphaTex"),
      .Cutoff = PropertyToID("_Cutoff"),
      .Wind = PropertyToID("_Wind"),
      .GrassNoiseTex = PropertyToID("_GrassNoiseTex"),
      .GrassNoise = PropertyToID("_GrassNoise"),
      .WavePos = PropertyToID("_WavePos"),
      .ScreenCopy = PropertyToID("_ScreenCopyTexture"),
      .HightLightStrength = PropertyToID("_HighLightStrength"),
      .ShadowTex = PropertyToID("_ShadowTex"),
      .ShadowMatrix = PropertyToID("_ShadowMatrix"),
      .ShadowCol = PropertyToID("_ShadowCol"),
      .ColorBuffer = PropertyToID("_ColorBuffer"),
      .Skybox = PropertyToID("_Skybox"),
      .SunPosition = PropertyToID("_SunPosition"),
      .SunColor = PropertyToID("_SunColor"),
      .BlurRadius4 = PropertyToID("_BlurRadius4"),
      .BloomTex = PropertyToID("_BloomTex"),
      .BaseTex = PropertyToID("_BaseTex"),
      .Threshold = PropertyToID("_Threshold"),
      .SampleScale = PropertyToID("_SampleScale"),
      .BloomParam = PropertyToID("_BloomParam"),
      .LutTex = PropertyToID("_LutTex"),
      .LutParam = PropertyToID("_LutParam"),
      .VignettingIntensity = PropertyToID("_VignettingIntensity"),
      .Saturation = PropertyToID("_Saturation"),
      .RadialBlurParam = PropertyToID("_RadialBlurParam"),
  };
  return ids;
}

}  // namespace Vantrel
