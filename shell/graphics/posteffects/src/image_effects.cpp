// The single image effects. Sections: the one-pass effects, sun scattering, colour lookup, the
// classic bloom and glow, depth of field, sun shafts, colour correction.
#include "graphics/posteffects/image_effects.h"

#include <algorithm>

#include "graphics/posteffects/full_screen.h"
#include "graphics/quality/shader_id.h"
#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/physics/physics.h"
#include "torvo/render/graphics.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/system_info.h"

namespace Vantrel::ImageEffect {

using torvo::RenderTexture;
using torvo::Vec4;

namespace {
constexpr const char* kPrefix = "Hidden/Vantrel/Image Effects/";
std::string Named(const char* name) { return std::string(kPrefix) + name; }

void Draw(RenderTexture* source, RenderTexture* dest, torvo::Material& m, int pass) {
  FullScreen::Blit(source, dest, m, pass);
}

/// A pooled texture a quarter of `source` (integer quarters, at least 1), no depth.
std::shared_ptr<RenderTexture> Quarter(const RenderTexture& source) {
  return RenderTexture::GetTemporary(std::max(1, source.width() / 4), std::max(1, source.height() / 4), 0,
                                     torvo::RenderTextureFormat::kDefault);
}

/// The two blur passes of the classic bloom over `a` and `b` (pass `pass`), starting from `b`
/// into `a`; `s` is the blur width x 4.
void Blur(RenderTexture& a, RenderTexture& b, torvo::Material& m, float s, int pass) {
  // Four times the quarter width stands for the source width, so the offsets are in source pixels.
  // With a blur width of 1, s is 4 and the outer taps lie 6 source pixels out, which is 1.5 pixels
  // of the quarter texture.
  const float tx = 1.0f / static_cast<float>(a.width() * 4), ty = 1.0f / static_cast<float>(a.height() * 4);
  m.SetVector("_OffsetsA", Vec4(1.5f * s * tx, 0.0f, -1.5f * s * tx, 0.0f));
  m.SetVector("_OffsetsB", Vec4(0.5f * s * tx, 0.0f, -0.5f * s * tx, 0.0f));
  // The draw replaces the whole texture, so its old contents need not be kept.
  a.DiscardContents();
  Draw(&b, &a, m, pass);
  // The second pass repeats the offsets vertically and writes back into b, so the result is always
  // in the second argument.
  m.SetVector("_OffsetsA", Vec4(0.0f, 1.5f * s * ty, 0.0f, -1.5f * s * ty));
  m.SetVector("_OffsetsB", Vec4(0.0f, 0.5f * s * ty, 0.0f, -0.5f * s * ty));
  b.DiscardContents();
  Draw(&a, &b, m, pass);
}
}  // namespace

// --- one-pass effects -------------------------------------------------------------------------

void RadialBlur::OnStart() { _shaderName = Named("Radial Blur"); }
void RadialBlur::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  _material->SetFloat("_BlurSpread", _BlurSpread);
  _material->SetFloat("_BlurRange", _BlurRange);
  Draw(&source, destination, *_material, 0);
}

void ColorSaturation::OnStart() { _shaderName = Named("ColorSaturation"); }
// The value is held within 0 to 5: 7 is stored as 5.
void ColorSaturation::SetSaturation(float v) { _saturation = std::clamp(v, 0.0f, 5.0f); }
void ColorSaturation::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  _material->SetFloat(ShaderID::Get().Saturation, _saturation);
  Draw(&source, destination, *_material, 0);
}

void Vignetting::OnStart() { _shaderName = Named("Vignetting"); }
void Vignetting::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  _material->SetFloat("_Intensity", _intensity);
  Draw(&source, destination, *_material, 0);
}

// --- sun scattering ---------------------------------------------------------------------------

void SunScattering::OnStart() {
  _shaderName = Named("Sun Scattering");
  // Starting at full strength means a sun visible from the first frame does not fade in.
  _curIntensity = _intensity;
}

// Fades the effect by whether the sun can be seen. While some strength is left it still draws with
// the sun hidden, so the glow dies away instead of vanishing in one frame.
void SunScattering::Render(torvo::Camera& camera, RenderTexture& source, RenderTexture* destination) {
  auto sun = _sunTransform.lock();
  if (torvo::IsNull(sun)) return Copy(source, destination);
  const torvo::Vec3 sun_pos = sun->position();
  const torvo::Vec3 v = camera.WorldToViewportPoint(sun_pos);
  // Seen means in front of the camera, inside the viewport's 0 to 1 square, and with no collider
  // on the line from the sun to the camera.
  const bool seen = v.z >= 0.0f && v.x >= 0.0f && v.x <= 1.0f && v.y >= 0.0f && v.y <= 1.0f &&
                    !torvo::Physics::Linecast(sun_pos, camera.transform().position());
  const float dt = world().time().delta_time();
  if (seen) {
    // Strength changes by one unit per second, so an intensity of 0.5 takes half a second to build
    // up or fade.
    if (_curIntensity < _intensity) _curIntensity += dt;
  } else if (_curIntensity > 0.0f) {
    _curIntensity -= dt;
  }
  if (_curIntensity < 0.0f) {
    _curIntensity = 0.0f;
    return Copy(source, destination);
  }
  // Cuts off the overshoot of the last step, and also brings the strength down at once when the
  // intensity has been lowered.
  _curIntensity = std::min(_curIntensity, _intensity);
  // A strength of exactly 0 draws nothing, for instance on the first frames of an effect whose
  // intensity is 0.
  if (!(_curIntensity > 0.0f)) return Copy(source, destination);
  const ShaderID& id = ShaderID::Get();
  _material->SetVector(id.SunPosition, Vec4(v.x, v.y, v.z, _maxRadius));
  _material->SetVector(id.SunColor, (_color * _curIntensity).ToVec4());
  Draw(&source, destination, *_material, _screenBlendMode == ScreenBlendMode::Add ? 1 : 0);
}

// --- colour lookup ----------------------------------------------------------------------------

bool ColorLutBase::CheckLutDimensions(const std::shared_ptr<torvo::Texture2D>& lut) {
  // Having no table is accepted without a warning; Render then just copies the picture.
  if (torvo::IsNull(lut)) return true;
  // Width = height * height: a strip of as many slices as each slice is wide. (Dividing the
  // width by the height in integers would let a 260 x 16 texture through.)
  const int h = lut->height();
  if (h > 0 && lut->width() == h * h) return true;
  torvo::Log::Warning("[MirvaneColor] Lut " + lut->name() + " has invalid dimensions.");
  return false;
}

void ColorLutBase::OnStart() {
  _shaderName = Named("Mirvane Color Base");
  (void)CheckLutDimensions(_lutTexture);
  // A colour correction on the same object is switched off when the lookup starts, so the two do
  // not both recolour the picture.
  if (auto cc = object()->GetComponent<ColorCorrection>()) cc->set_enabled(false);
}

void ColorLutBase::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  // The size is tested again on every frame, because OnStart only warns and the table may have
  // been changed since. A table of the wrong shape leaves the picture as it was.
  const int h = torvo::IsNull(_lutTexture) ? 0 : _lutTexture->height();
  if (h == 0 || _lutTexture->width() != h * h) return Copy(source, destination);
  _material->SetTexture("_RgbTex", _lutTexture);
  Draw(&source, destination, *_material, 0);
}

// --- the classic bloom and glow ---------------------------------------------------------------

void BloomClassicBase::Draw(RenderTexture& source, RenderTexture* destination, float tint, int composite) {
  // Nothing to add: the passes would only cost time.
  if (!(_intensity > 0.0f)) return Copy(source, destination);
  torvo::Material& m = *_material;
  // Bright parts go from the source into b, the blur runs through a and ends in b, and the
  // composite reads the source together with b.
  auto a = Quarter(source), b = Quarter(source);
  const float tx = 1.0f / static_cast<float>(source.width()), ty = 1.0f / static_cast<float>(source.height());
  // At a threshold of 1 (or above) the scale intensity / (1 - threshold) is infinite; a divisor
  // of at least 0.01 keeps what lies above white finite.
  const float scale = _intensity / std::max(1.0f - _threshhold, 0.01f);
  // The tint lowers the cut-off but not the scale. With intensity 1.5 and threshold 0 the scale is
  // 1.5; at threshold 1 it is 150.
  m.SetVector("_Parameter", Vec4(0.0f, 0.0f, _threshhold - tint, scale));
  // Four taps, 1.5 source pixels out on both axes, one towards each corner, for the reduction to a
  // quarter.
  m.SetVector("_OffsetsA", Vec4(1.5f * tx, 1.5f * ty, -1.5f * tx, 1.5f * ty));
  m.SetVector("_OffsetsB", Vec4(-1.5f * tx, -1.5f * ty, 1.5f * tx, -1.5f * ty));
  b->DiscardContents();
  ::Vantrel::ImageEffect::Draw(&source, b.get(), m, 1);
  Blur(*a, *b, m, _blurWidth * 4.0f, 2);
  m.SetTexture("_Bloom", b);
  ::Vantrel::ImageEffect::Draw(&source, destination, m, composite);
  // The material lets go of b before b returns to the pool, where another user may draw over it.
  m.ClearProperty("_Bloom");
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(b);
}

void Bloom::OnStart() { _shaderName = kShaderName; }
void Bloom::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  Draw(source, destination, AgonyTint, 0);
}

// Glow is the same effect with other defaults: at threshold 0 the cut-off keeps dark parts too,
// and the narrow blur keeps them close to their source.
GlowEffect::GlowEffect() {
  _intensity = 1.5f;
  _blurWidth = 0.3f;
  _threshhold = 0.0f;
}
void GlowEffect::OnStart() { _shaderName = kShaderName; }
// Unlike Bloom it passes no tint, and it composites with pass 3.
void GlowEffect::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  Draw(source, destination, 0.0f, 3);
}

// --- depth of field ---------------------------------------------------------------------------

bool DepthOfField::Supported() {
  // The format is asked for once and the answer kept; the base class's own test still runs on each
  // call once depth is supported.
  if (!depth_checked_) {
    depth_checked_ = true;
    depth_supported_ = torvo::SystemInfo::Get().SupportsRenderTextureFormat(torvo::RenderTextureFormat::kDepth);
  }
  return depth_supported_ && PostEffectBase::Supported();
}

void DepthOfField::OnStart() {
  _shaderName = Named("DOF");
  // The blur reads how far each pixel is: the camera must draw its depth texture.
  if (auto cam = _camera.Get()) cam->depth_texture = true;
}

// Mixes the sharp source with a blurred quarter-size copy. The material gets the focal distance
// and smoothness for that choice, and the foreground switch picks the composite pass.
void DepthOfField::Render(torvo::Camera& camera, RenderTexture& source, RenderTexture* destination) {
  torvo::Material& m = *_material;
  auto a = Quarter(source), b = Quarter(source);
  float focal = _focalDistance;
  // A focus object overrides the fixed distance. Its distance is the straight line from the
  // camera, not the depth along the view direction.
  if (auto focus = _focalObject.lock(); !torvo::IsNull(focus))
    focal = glm::length(focus->position() - camera.transform().position());
  m.SetVector("_Parameter", Vec4(std::max(focal, 0.0f), _smoothness * 100.0f, 0.0f, 0.0f));
  a->DiscardContents();
  // A plain copy with no threshold, because the whole picture is to be blurred and not just its
  // bright parts.
  torvo::Graphics::Blit(&source, a.get());
  // The blur runs from a into b and back, ending in b.
  Blur(*b, *a, m, _blurWidth * 4.0f, 2);
  // The blur was called with the textures swapped, so its last pass wrote into a, and a is what
  // the composite reads.
  m.SetTexture("_Blur", a);
  ::Vantrel::ImageEffect::Draw(&source, destination, m, _foregroundBlur ? 1 : 0);
  m.ClearProperty("_Blur");
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(b);
}

// --- sun shafts -------------------------------------------------------------------------------

void SunShafts::OnStart() { _shaderName = Named("Sun Shafts"); }

// Makes a quarter-size mask from the source and a picture of the bare sky, blurs it four times and
// blends it over the source. A missing sun, or one behind the camera, gives a plain copy. A sun
// outside the viewport still draws, since shafts can reach in from beyond the edge.
void SunShafts::Render(torvo::Camera& camera, RenderTexture& source, RenderTexture* destination) {
  auto sun = _sunTransform.lock();
  if (torvo::IsNull(sun)) return Copy(source, destination);
  const torvo::Vec3 v = camera.WorldToViewportPoint(sun->position());
  if (v.z < 0.0f) return Copy(source, destination);
  const ShaderID& id = ShaderID::Get();
  torvo::Material& m = *_material;
  const float r = _sunShaftBlurRadius;
  auto current = Quarter(source);
  m.SetVector(id.BlurRadius4, Vec4(r, r, 0.0f, 0.0f));
  m.SetVector(id.SunPosition, Vec4(v.x, v.y, v.z, _maxRadius));
  // The sky picture is filled by clearing alone, so it shows the background with no scene objects
  // in front. Pass 2 gets it together with the source.
  auto sky = RenderTexture::GetTemporary(source.width(), source.height(), 0, torvo::RenderTextureFormat::kDefault);
  torvo::Graphics::SetRenderTarget(sky.get());
  if (const auto& box = torvo::RenderSettings::Get().skybox; !torvo::IsNull(box) && box->shader())
    torvo::Graphics::ClearWithSkybox(false, camera);
  else
    torvo::Graphics::ClearRenderTarget(false, true, camera.background_color);
  m.SetTexture(id.Skybox, sky);
  ::Vantrel::ImageEffect::Draw(&source, current.get(), m, 2);
  // The sky is needed for this one draw, so it is unbound and released before the blurs ask the
  // pool for more textures.
  m.ClearProperty(id.Skybox);
  RenderTexture::ReleaseTemporary(sky);
  m.SetVector(id.BlurRadius4, Vec4(r / 768.0f, r / 768.0f, 0.0f, 0.0f));
  // One blur: it draws current into a fresh texture, releases the old one and takes the fresh one
  // as current. The radius it is given applies to the following blur, not to this one, because it
  // is set after the draw.
  auto step = [&](float next) {
    auto fresh = Quarter(source);
    ::Vantrel::ImageEffect::Draw(current.get(), fresh.get(), m, 1);
    RenderTexture::ReleaseTemporary(current);
    current = fresh;
    m.SetVector(id.BlurRadius4, Vec4(next, next, 0.0f, 0.0f));
  };
  // The four blurs use r, 6r, 12r and 18r, each divided by 768, so the reach widens step by step.
  // The last call also sets 24r / 768, which no blur here uses.
  for (int i = 0; i < 2; ++i) {
    step(static_cast<float>(2 * i + 1) * 6.0f * r / 768.0f);
    step(static_cast<float>(2 * i + 2) * 6.0f * r / 768.0f);
  }
  m.SetVector(id.SunColor, (_sunColor * _sunShaftIntensity).ToVec4());
  m.SetTexture(id.ColorBuffer, current);
  ::Vantrel::ImageEffect::Draw(&source, destination, m, _screenBlendMode == ScreenBlendMode::Add ? 3 : 0);
  // The blurred mask is unbound before it goes back to the pool.
  m.ClearProperty(id.ColorBuffer);
  RenderTexture::ReleaseTemporary(current);
}

// --- colour correction ------------------------------------------------------------------------

void ColorCorrection::OnStart() {
  _shaderName = Named("Color Correction");
  // The table is filled by the next Render, not here.
  update_ = true;
}

// Adds the curve table to what the base class makes. The table is created once and kept until
// OnDisable, but it is bound on every successful call, so a newly made material gets it as well.
bool ColorCorrection::CreateResources() {
  if (!PostEffectBase::CreateResources()) return false;
  if (!_rgbChannelTex) {
    // One column for each of 256 input levels; rows 0, 1 and 2 hold the red, green and blue
    // curves.
    _rgbChannelTex = std::make_shared<torvo::Texture2D>("ColorCorrection Curves", 256, 4);
    _rgbChannelTex->filter_mode = torvo::FilterMode::kBilinear;
    _rgbChannelTex->wrap_mode = torvo::WrapMode::kClamp;
  }
  _material->SetTexture("_RgbTex", _rgbChannelTex);
  return true;
}

void ColorCorrection::Render(torvo::Camera&, RenderTexture& source, RenderTexture* destination) {
  // The curves are evaluated only when the flag is set, so a changed curve has no effect until
  // update_ is true again.
  if (update_) {
    // Whole columns by integer: stepping t by 1/255 in floats can stop short of the last one
    // (and leave white mapped to black).
    for (int i = 0; i < 256; ++i) {
      // Column 255 gives exactly 1, so the end of the curve is included.
      const float t = static_cast<float>(i) / 255.0f;
      // Curves may overshoot between their keys; the clamp keeps the stored value within 0 to 1.
      auto at = [t](const torvo::AnimationCurve& c) { return std::clamp(c.Evaluate(t), 0.0f, 1.0f); };
      const float r = at(_redChannel), g = at(_greenChannel), b = at(_blueChannel);
      _rgbChannelTex->SetPixel(i, 0, {r, r, r, 1.0f});
      _rgbChannelTex->SetPixel(i, 1, {g, g, g, 1.0f});
      _rgbChannelTex->SetPixel(i, 2, {b, b, b, 1.0f});
    }
    update_ = false;
  }
  Draw(&source, destination, *_material, 0);
}

void ColorCorrection::OnDisable() {
  PostEffectBase::OnDisable();
  _rgbChannelTex.reset();
  // The table was just dropped. Without the flag, a new one made after re-enabling would be bound
  // without its curves.
  update_ = true;
}

}  // namespace Vantrel::ImageEffect
