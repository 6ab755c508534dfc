// The stack's per-frame work. Sections: keywords and switches, set-up, rendering (sun shafts,
// bloom, the composite).
#include "graphics/posteffects/orin_post_effect.h"

#include <cmath>

#include "bloom_pyramid.h"
#include "graphics/posteffects/full_screen.h"
#include "graphics/posteffects/orin_post_effect_proxy.h"
#include "graphics/posteffects/post_effects_manager.h"
#include "graphics/quality/shader_cache.h"
#include "graphics/quality/shader_id.h"
#include "launch/l.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/graphics.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/system_info.h"

namespace Vantrel::ImageEffect {

using torvo::RenderTexture;

namespace {
// The values run from 0 without gaps and kEffectCount comes last, because EnableShaderKeywords
// loops over them.
enum Effect { kSunShafts, kBloom, kRadialBlur, kLut, kVignetting, kSaturation, kEffectCount };
}  // namespace

std::string ToString(ScreenBlendMode mode) {
  switch (mode) {
    case ScreenBlendMode::Screen: return "Screen";
    case ScreenBlendMode::Add: return "Add";
  }
  // Reached when the stored number matches no enumerator; the number itself then appears in the
  // log text.
  return std::to_string(static_cast<int>(mode));
}

OrinPostEffect::~OrinPostEffect() = default;

// Two to the power x, as e^(x ln 2): 3 gives 8.
float OrinPostEffect::Exp2(float x) { return std::exp(x * std::log(2.0f)); }

// --- keywords and switches --------------------------------------------------------------------

void OrinPostEffect::ApplyKeywords(int effect) {
  // Before the first frame there is no material. The switches then only store their flag, and
  // OnRenderImage applies all keywords once it has made the material.
  if (!_material) return;
  torvo::Material& m = *_material;
  auto set = [&m](const char* keyword, bool on) {
    if (on)
      m.EnableKeyword(keyword);
    else
      m.DisableKeyword(keyword);
  };
  switch (effect) {
    case kSunShafts:
      // The two blend keywords exclude each other, so setting one always clears the other.
      if (_sunShaftsEnabled && _sunShaftsScreenBlendMode == ScreenBlendMode::Screen) {
        set("SS_SCREEN", true);
        set("SS_ADD", false);
      } else if (_sunShaftsEnabled && _sunShaftsScreenBlendMode == ScreenBlendMode::Add) {
        set("SS_ADD", true);
        set("SS_SCREEN", false);
      } else {
        set("SS_SCREEN", false);
        set("SS_ADD", false);
        // An unknown blend mode turns both keywords off, and is logged only while the shafts are
        // switched on.
        if (_sunShaftsEnabled) L::LogError(ToString(_sunShaftsScreenBlendMode) + " not released");
      }
      break;
    case kBloom: set("BLOOM_ON", _bloomEnabled); break;
    case kRadialBlur: set("RB_ON", _radialBlurEnabled); break;
    // A lookup without a usable table would sample white: the lookup counts as off then.
    case kLut: set("LUT_ON", _lutEnabled && LutUsable()); break;
    case kVignetting: set("VIGN_ON", _vignettingEnabled); break;
    case kSaturation: set("SAT_ON", _saturationEnable); break;
    default: break;
  }
}

// Brings a new material in line with all flags at once.
void OrinPostEffect::EnableShaderKeywords() {
  for (int e = 0; e < kEffectCount; ++e) ApplyKeywords(e);
}

// The table must be a strip of square slices, as many as each is high: 16 high needs 256 wide.
bool OrinPostEffect::LutUsable() const {
  if (torvo::IsNull(_lutTexture)) return false;
  const int h = _lutTexture->height();
  return h > 0 && _lutTexture->width() == h * h;
}

void OrinPostEffect::SetSunShaftsEnabled(bool value) {
  if (value == _sunShaftsEnabled) return;
  _sunShaftsEnabled = value;
  ApplyKeywords(kSunShafts);
}

// Besides the keyword this sets the camera's HDR permission, which is given only when bloom is
// both wanted and supported. A repeated value returns early and leaves the camera alone.
void OrinPostEffect::SetBloomEnabled(bool value) {
  if (value == _bloomEnabled) return;
  _bloomEnabled = value;
  ApplyKeywords(kBloom);
  if (auto cam = _camera.Get()) cam->allow_hdr = value && _bloomSupported;
}

void OrinPostEffect::SetRadialBlurEnabled(bool value) {
  if (value == _radialBlurEnabled) return;
  _radialBlurEnabled = value;
  ApplyKeywords(kRadialBlur);
}

void OrinPostEffect::SetLutEnabled(bool value) {
  if (value == _lutEnabled) return;
  _lutEnabled = value;
  ApplyKeywords(kLut);
}

void OrinPostEffect::SetVignettingEnabled(bool value) {
  if (value == _vignettingEnabled) return;
  _vignettingEnabled = value;
  ApplyKeywords(kVignetting);
}

void OrinPostEffect::SetSaturationEnable(bool value) {
  if (value == _saturationEnable) return;
  _saturationEnable = value;
  ApplyKeywords(kSaturation);
}

// --- set-up -----------------------------------------------------------------------------------

void OrinPostEffect::OnCreate() { Init(); }

void OrinPostEffect::OnStart() {
  _shaderName = std::string(kShaderName);
  // Clears any texture target the camera had.
  if (auto cam = _camera.Get()) cam->target_texture = nullptr;
}

void OrinPostEffect::OnDestroy() {
  // OnRenderImage empties this list itself; this returns whatever is still in it at the end.
  for (auto& rt : _tempRTList) RenderTexture::ReleaseTemporary(rt);
  _tempRTList.clear();
  _material.reset();
  _bloomMaterial.reset();
}

// Both this component's OnCreate and the proxy's call Init, in either order, so it must be
// harmless to repeat. It does nothing until the component has an object.
void OrinPostEffect::Init() {
  if (inited_ || !object()) return;
  auto cam = object()->GetComponent<torvo::Camera>();
  _camera = cam;
  if (cam) cam->allow_msaa = false;
  // Bloom support is settled before the proxy applies the quality level: its bloom switch sets
  // the camera's HDR permission from it.
  BloomSupportCheck();
  // Set before the proxy is added, because the proxy's OnCreate calls Init again and must find it
  // done.
  inited_ = true;
  if (!object()->GetComponent<OrinPostEffectProxy>()) object()->AddComponent<OrinPostEffectProxy>();
}

// Decides whether bloom may run, from the graphics tier, the packed float format and one excluded
// device model. On failure HDR is switched off too. The bloom material is made here, and support
// is granted together with it, since the pyramid draws with that material.
void OrinPostEffect::BloomSupportCheck() {
  auto cam = _camera.Get();
  if (!cam) return;
  const torvo::SystemInfo& info = torvo::SystemInfo::Get();
  if (info.graphics_tier == torvo::GraphicsTier::kTier1 ||
      !info.SupportsRenderTextureFormat(torvo::RenderTextureFormat::kRGB111110Float) ||
      info.device_model.find("vivo V3M A") != std::string::npos) {
    cam->allow_hdr = false;
    _bloomSupported = false;
    return;
  }
  // HDR is held back while bloom is off; SetBloomEnabled gives it when bloom is switched on.
  if (!_bloomEnabled) cam->allow_hdr = false;
  if (!_bloomMaterial) {
    if (auto shader = ShaderCache::Find(kBloomShaderName)) {
      _bloomMaterial = std::make_shared<torvo::Material>(shader, "OrinPostEffect Bloom");
      _bloomSupported = true;
    }
  }
}

// --- rendering --------------------------------------------------------------------------------

void OrinPostEffect::Draw(RenderTexture* source, RenderTexture* dest, torvo::Material& mat, int pass) {
  FullScreen::Blit(source, dest, mat, pass);
  // Counts draws for the frame; the pyramid adds its own to the same counter.
  ++passes_;
}

// Sun shafts and bloom first prepare their textures, the other effects only set values, and then
// one composite draw applies whatever the keywords select. If the shader or image effect support
// is missing, the picture is copied unchanged.
void OrinPostEffect::OnRenderImage(torvo::Camera& camera, RenderTexture& source, RenderTexture* destination) {
  passes_ = 0;
  auto copy = [&] {
    torvo::Graphics::Blit(&source, destination);
    passes_ = 1;
  };
  // Looked up again each frame until found, so a shader that arrives late is still picked up.
  if (!_shader) _shader = ShaderCache::Find(_shaderName);
  if (!_shader || !_shader->is_supported()) return copy();
  if (!_material) {
    _material = std::make_shared<torvo::Material>(_shader, "OrinPostEffect");
    EnableShaderKeywords();
  }
  // Only success is remembered; a device without support is asked again each frame.
  if (!_supported) {
    if (!torvo::SystemInfo::Get().supports_image_effects) return copy();
    _supported = true;
  }
  const ShaderID& id = ShaderID::Get();
  torvo::Material& mat = *_material;

  if (_sunShaftsEnabled) SunShafts(camera, source);
  if (_bloomEnabled && _bloomSupported) Bloom(camera, source);
  if (_radialBlurEnabled) {
    radialBlurParam = torvo::Vec4(_radialBlurWidth, _radialBlurRange, 0.0f, 0.0f);
    mat.SetVector(id.RadialBlurParam, radialBlurParam);
  }
  if (_lutEnabled) {
    // The table may have been set, replaced or cleared since the switch was written.
    ApplyKeywords(kLut);
    if (LutUsable()) mat.SetTexture(id.LutTex, _lutTexture);
  }
  // The setting is scaled down by ten: 5 reaches the shader as 0.5.
  if (_vignettingEnabled) mat.SetFloat(id.VignettingIntensity, _vignettingIntensity * 0.1f);
  if (_saturationEnable) mat.SetFloat(id.Saturation, _saturation);

  // The composite samples the shaft and bloom textures, so everything they need must be bound
  // before this draw and released only after it.
  Draw(&source, destination, mat, 0);

  for (auto& rt : _tempRTList) RenderTexture::ReleaseTemporary(rt);
  _tempRTList.clear();
  // Nothing pooled stays bound: the next user of those textures owns their contents.
  for (int prop : {id.MainTex, id.ColorBuffer, id.BloomTex, id.Skybox}) mat.ClearProperty(prop);
}

// Prepares the shaft texture for the composite and switches the blend keyword to match. It runs
// every frame the shafts are on, because whether they show depends on where the sun is.
void OrinPostEffect::SunShafts(torvo::Camera& camera, RenderTexture& source) {
  const ShaderID& id = ShaderID::Get();
  torvo::Material& mat = *_material;
  auto skip = [&] {
    // Only the keywords are cleared, not the flag, so the shafts return by themselves once the sun
    // is back in range. Without this the composite would ask for a shaft texture that was not made
    // this frame.
    mat.DisableKeyword("SS_SCREEN");
    mat.DisableKeyword("SS_ADD");
  };
  const auto& links = PostEffectLinks::Get();
  auto sun = _sunTransform.lock();
  if ((links.camera_under_water && links.camera_under_water(camera)) || torvo::IsNull(sun)) return skip();
  const torvo::Vec3 v = camera.WorldToViewportPoint(sun->position());
  // 0.71 is about the distance from the viewport's centre to a corner, so the sun may lie outside
  // the picture by up to the maximum radius. With a radius of 0.5 the limit is 1.21: a sun at x
  // 1.6, y 0.5 is 1.1 away and kept, one at x 1.8 is 1.3 away and skipped.
  const float limit = _sunShaftsMaxRadius + 0.71f;
  const float dx = v.x - 0.5f, dy = v.y - 0.5f;
  if (v.z < 0.0f || dx * dx + dy * dy > limit * limit) return skip();
  // The keyword is set again here because an earlier frame's skip may have cleared it.
  if (_sunShaftsScreenBlendMode == ScreenBlendMode::Add) {
    mat.EnableKeyword("SS_ADD");
    mat.DisableKeyword("SS_SCREEN");
  } else if (_sunShaftsScreenBlendMode == ScreenBlendMode::Screen) {
    mat.EnableKeyword("SS_SCREEN");
    mat.DisableKeyword("SS_ADD");
  } else {
    return skip();
  }

  const int w = source.width() / 2, h = source.height() / 2;
  auto a = RenderTexture::GetTemporary(w, h, 0, torvo::RenderTextureFormat::kDefault);
  auto b = RenderTexture::GetTemporary(w, h, 0, torvo::RenderTextureFormat::kDefault);
  // Texture a first holds the bare sky, or the background colour when there is no skybox, and pass
  // 2 reads it with the source to fill b.
  torvo::Graphics::SetRenderTarget(a.get());
  if (const auto& sky = torvo::RenderSettings::Get().skybox; !torvo::IsNull(sky) && sky->shader())
    torvo::Graphics::ClearWithSkybox(false, camera);
  else
    torvo::Graphics::ClearRenderTarget(false, true, camera.background_color);

  mat.SetTexture(id.Skybox, a);
  mat.SetVector(id.SunPosition, torvo::Vec4(v.x, v.y, v.z, _sunShaftsMaxRadius));
  b->DiscardContents();
  Draw(&source, b.get(), mat, 2);

  const float r = _sunShaftsBlurRadius;
  auto radius = [&](float scale) { mat.SetVector(id.BlurRadius4, torvo::Vec4(scale, scale, 0.0f, 0.0f)); };
  radius(r / 768.0f);
  // The blur goes from b to a and back twice, so it ends in b. Its four draws use r, 6r, 12r and
  // 18r over 768, as each new radius is set after a draw and serves the next.
  for (int i = 0; i < 2; ++i) {
    a->DiscardContents();
    Draw(b.get(), a.get(), mat, 1);
    radius(static_cast<float>(2 * i + 1) * 6.0f * r / 768.0f);
    b->DiscardContents();
    Draw(a.get(), b.get(), mat, 1);
    radius(static_cast<float>(2 * i + 2) * 6.0f * r / 768.0f);
  }
  mat.SetVector(id.SunColor, (_sunColor * _sunShaftsIntensity).ToVec4());
  mat.SetTexture(id.ColorBuffer, b);
  // Texture a is unbound here because it is released below, before the composite.
  mat.ClearProperty(id.Skybox);
  // The composite still has to read b, so it waits in the list until that draw is done.
  _tempRTList.push_back(b);
  RenderTexture::ReleaseTemporary(a);
}

// Runs the pyramid and hands its top to the composite. With no result the first parameter stays 0,
// which is how the composite learns that there is nothing to add; the keyword is left as it is.
void OrinPostEffect::Bloom(torvo::Camera& camera, RenderTexture& source) {
  const ShaderID& id = ShaderID::Get();
  torvo::Material& mat = *_material;
  bloomParam.x = 0.0f;
  // Intensity 0 adds nothing: the pyramid would be drawn for an invisible result.
  if (_bloomIntensity > 0.0f) {
    detail::BloomSettings s;
    // Halves in whole pixels and takes the larger side: 1920 x 1080 gives 960.
    s.half_size = static_cast<float>(std::max(camera.pixel_width() / 2, camera.pixel_height() / 2));
    s.diffusion = _bloomDiffusion;
    s.threshold = _bloomThreshhold;
    s.soft_knee = _bloomSoftKnee;
    float scale = 0.0f;
    auto top = detail::RunBloomPyramid(source, *_bloomMaterial, s, m_BloomBuffer1, m_BloomBuffer2, &scale, &passes_);
    if (top) {
      mat.SetTexture(id.BloomTex, top);
      // Turns the setting into a strength that starts at 0 and grows exponentially: 10 gives 1, 20
      // gives 3.
      bloomParam.x = Exp2(_bloomIntensity / 10.0f) - 1.0f;
      bloomParam.y = scale;
    }
  }
  // Sent even when there is no bloom, so that the 0 replaces the last frame's strength.
  mat.SetVector(id.BloomParam, bloomParam);
  // The slots are emptied into the list and not released here, because the top level is still
  // bound for the composite.
  detail::CollectSlots(m_BloomBuffer1, _tempRTList);
  detail::CollectSlots(m_BloomBuffer2, _tempRTList);
}

}  // namespace Vantrel::ImageEffect
