/*
 * Draws a UI camera into an off-screen texture and composites that texture through one material,
 * whose keywords switch bloom, tone mapping and grey. The material made at creation is the gate:
 * without it the component disables itself. Each frame OnPreCull redirects the camera and
 * OnPostRender undoes this, builds the bloom pyramid if wanted, blits and releases the pyramid.
 * The setters may run before the material exists, as they store the flag either way.
 */
#include "graphics/posteffects/ui_post_process.h"

#include <cmath>
#include <vector>

#include "bloom_pyramid.h"
#include "graphics/posteffects/full_screen.h"
#include "graphics/quality/shader_cache.h"
#include "graphics/quality/shader_id.h"
#include "torvo/core/scene_object.h"
#include "torvo/render/system_info.h"

namespace Vantrel::ImageEffect {

using torvo::RenderTexture;
using torvo::RenderTextureFormat;

UIPostProcess::~UIPostProcess() = default;

float UIPostProcess::Exp2(float x) { return std::exp2(x); }

namespace {
void SetKeyword(torvo::Material& m, const char* keyword, bool on) {
  if (on)
    m.EnableKeyword(keyword);
  else
    m.DisableKeyword(keyword);
}
}  // namespace

void UIPostProcess::SetBloomEnabled(bool value) {
  if (value == bloomEnabled) return;
  bloomEnabled = value;
  // The request is kept in bloomEnabled even where bloom is unsupported; only the keyword stays
  // off.
  if (material) SetKeyword(*material, "BLOOM_ON", supportBloom && value);
}

void UIPostProcess::SetToneEnabled(bool value) {
  if (value == tonemapEnabled) return;
  tonemapEnabled = value;
  if (material) SetKeyword(*material, "TONEMAP_ON", value);
}

void UIPostProcess::SetGrayEnabled(bool value) {
  if (value == grayEnabled) return;
  grayEnabled = value;
  if (material) SetKeyword(*material, "GRAY_ON", value);
}

// Unlike the setters, pushes all three flags whether or not they changed.
void UIPostProcess::UpdateKeywords() {
  if (!material) return;
  SetKeyword(*material, "GRAY_ON", grayEnabled);
  SetKeyword(*material, "BLOOM_ON", supportBloom && bloomEnabled);
  SetKeyword(*material, "TONEMAP_ON", tonemapEnabled);
}

void UIPostProcess::OnCreate() {
  auto shader = ShaderCache::Find(kShaderName);
  // Leaves material null, which OnEnable takes as the sign to switch the component off.
  if (!shader || !shader->is_supported()) return;
  const torvo::SystemInfo& info = torvo::SystemInfo::Get();
  // Bloom needs both texture formats, and a device model containing this string is excluded even
  // if it reports them.
  supportBloom = info.SupportsRenderTextureFormat(RenderTextureFormat::kARGBHalf) &&
                 info.SupportsRenderTextureFormat(RenderTextureFormat::kRGB111110Float) &&
                 info.device_model.find("vivo V3M A") == std::string::npos;
  material = std::make_shared<torvo::Material>(shader, "UIPostProcess");
  auto cam = object()->GetComponent<torvo::Camera>();
  camera = cam;
  if (!cam) return;
  cam->allow_msaa = false;
  cam->allow_hdr = false;
  cam->use_occlusion_culling = false;
  // Alpha 0 takes effect through the solid-colour clear set in OnEnable: pixels no UI covers stay
  // fully transparent.
  cam->background_color = torvo::Color{0.0f, 0.0f, 0.0f, 0.0f};
}

void UIPostProcess::OnEnable() {
  if (!material) {
    set_enabled(false);
    return;
  }
  if (auto cam = camera.Get()) cam->clear_flags = torvo::CameraClearFlags::kSolidColor;
}

void UIPostProcess::OnDisable() {
  renderTexture.reset();
  if (auto cam = camera.Get()) {
    cam->target_texture = nullptr;
    // Drawing straight to the screen again, the camera must clear depth only, or it would wipe
    // what was rendered beneath the UI.
    cam->clear_flags = torvo::CameraClearFlags::kDepth;
  }
}

void UIPostProcess::OnDestroy() {
  ReleasePyramid();
  material.reset();
}

void UIPostProcess::OnPreCull(torvo::Camera& cam) {
  // Half floats keep colours above 1 for the bloom threshold; the 8-bit format would clamp them.
  const RenderTextureFormat needed =
      BloomEnabledInternal() ? RenderTextureFormat::kARGBHalf : RenderTextureFormat::kARGB32;
  // The texture follows the camera: a resized screen would otherwise stretch the UI.
  const int w = std::max(1, cam.pixel_width()), h = std::max(1, cam.pixel_height());
  // Toggling bloom changes the needed format, so it also forces a new texture at an unchanged
  // size.
  if (renderTexture && (renderTexture->format() != needed || renderTexture->width() != w || renderTexture->height() != h))
    renderTexture.reset();
  if (!renderTexture) {
    torvo::RenderTextureDesc d;
    d.width = w;
    d.height = h;
    d.depth_bits = 24;
    d.format = needed;
    renderTexture = RenderTexture::Create(d, "UIPostProcess");
  }
  cam.target_texture = renderTexture;
}

void UIPostProcess::OnPostRender(torvo::Camera& cam) {
  // Comes before the early return, so the camera is detached even when nothing is composited.
  cam.target_texture = nullptr;
  if (!renderTexture || !material) return;
  const ShaderID& id = ShaderID::Get();
  material->SetFloat(id.Cutoff, cutoff);
  if (BloomEnabledInternal()) {
    Bloom();
  } else {
    // Grey (or unsupported) bloom draws no pyramid: nothing from an earlier frame may show.
    material->ClearProperty(id.BloomTex);
    bloomParam.x = 0.0f;
    material->SetVector(id.BloomParam, bloomParam);
  }
  FullScreen::Blit(renderTexture.get(), nullptr, *material, 3);
  // Must follow the blit, which still samples the pyramid's top texture through the material.
  ReleasePyramid();
  material->ClearProperty(id.BloomTex);
  material->ClearProperty(id.MainTex);
}

void UIPostProcess::Bloom() {
  const ShaderID& id = ShaderID::Get();
  detail::BloomSettings s;
  // Half the longer side: 1920x1080 gives 960.
  s.half_size = std::max(static_cast<float>(renderTexture->width()) * 0.5f, static_cast<float>(renderTexture->height()) * 0.5f);
  s.diffusion = diffusion;
  s.threshold = threshhold;
  s.soft_knee = softKnee;
  float scale = 0.0f;
  int passes = 0;
  auto top = detail::RunBloomPyramid(*renderTexture, *material, s, bloomBuffer1, bloomBuffer2, &scale, &passes);
  // Exponential strength: intensity 0 gives 0, 10 gives 1, 20 gives 3. Without a pyramid it is 0,
  // so bloom adds nothing.
  bloomParam.x = top ? Exp2(intensity / 10.0f) - 1.0f : 0.0f;
  bloomParam.y = blendFactor;
  if (top)
    material->SetTexture(id.BloomTex, top);
  else
    material->ClearProperty(id.BloomTex);
  material->SetVector(id.BloomParam, bloomParam);
  material->SetFloat(id.SampleScale, scale);
}

void UIPostProcess::ReleasePyramid() {
  // Shared pointers keep the textures alive until each has been handed back.
  std::vector<std::shared_ptr<RenderTexture>> release;
  detail::CollectSlots(bloomBuffer1, release);
  detail::CollectSlots(bloomBuffer2, release);
  for (auto& rt : release) RenderTexture::ReleaseTemporary(rt);
}

}  // namespace Vantrel::ImageEffect
