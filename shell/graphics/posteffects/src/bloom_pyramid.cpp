/*
 * Builds a blurred glow picture from a source by repeatedly halving it and then climbing back up.
 * The down chain starts at the source, and its first draw also thresholds. The up chain starts
 * from the smallest level and combines it with the next larger one until it reaches the size of
 * the first half. The finished textures stay in the caller's slots, so the caller composites
 * first, then empties the slots with CollectSlots and releases what it gathered.
 */
#include "bloom_pyramid.h"

#include <algorithm>
#include <cmath>

#include "graphics/posteffects/full_screen.h"
#include "graphics/quality/shader_id.h"

namespace Vantrel::detail {

// Dark values follow a straight line, the rest a power curve: 0.5 gives about 0.214.
float GammaToLinear(float c) {
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::shared_ptr<torvo::RenderTexture> RunBloomPyramid(torvo::RenderTexture& source, torvo::Material& material,
                                                      const BloomSettings& settings, BloomSlots& down, BloomSlots& up,
                                                      float* sample_scale, int* passes) {
  // log2 of nothing is minus infinity: a picture without pixels has no pyramid.
  if (!(settings.half_size >= 1.0f)) return nullptr;
  // A half size of 960 with diffusion 7 gives l of about 6.91: six levels and a sample scale of
  // about 1.41. The fraction goes into the scale, which stays between 0.5 and 1.5.
  const float l = std::log2(settings.half_size) + settings.diffusion - 10.0f;
  const float li = std::floor(l);
  *sample_scale = 0.5f + l - li;
  material.SetFloat(ShaderID::Get().SampleScale, *sample_scale);

  const float t = GammaToLinear(settings.threshold);
  // The small addend keeps 0.25 / knee finite when the threshold or the soft knee is 0.
  const float knee = t * settings.soft_knee + 0.00001f;
  material.SetVector(ShaderID::Get().Threshold, torvo::Vec4(t, t - knee, 2.0f * knee, 0.25f / knee));

  // Sixteen is the slot count of the arrays; tiny pictures still get one level.
  const int levels = static_cast<int>(std::clamp(li, 1.0f, 16.0f));
  torvo::RenderTexture* last = &source;
  for (int j = 0; j < levels; ++j) {
    torvo::RenderTextureDesc d;
    d.width = std::max(1, last->width() / 2);
    d.height = std::max(1, last->height() / 2);
    d.format = torvo::RenderTextureFormat::kRGB111110Float;
    d.filter = torvo::FilterMode::kBilinear;
    d.wrap = torvo::WrapMode::kClamp;
    down[static_cast<std::size_t>(j)] = torvo::RenderTexture::GetTemporary(d);
    FullScreen::Blit(last, down[static_cast<std::size_t>(j)].get(), material, j == 0 ? 0 : 1);
    ++*passes;
    last = down[static_cast<std::size_t>(j)].get();
  }
  std::shared_ptr<torvo::RenderTexture> current = down[static_cast<std::size_t>(levels - 1)];
  // Six levels make five up draws. With one level the loop is skipped and the down texture itself
  // is returned.
  for (int i = levels - 2; i >= 0; --i) {
    const auto& base = down[static_cast<std::size_t>(i)];
    material.SetTexture(ShaderID::Get().BaseTex, base);
    torvo::RenderTextureDesc d = base->desc();
    d.filter = torvo::FilterMode::kBilinear;
    d.wrap = torvo::WrapMode::kClamp;
    up[static_cast<std::size_t>(i)] = torvo::RenderTexture::GetTemporary(d);
    FullScreen::Blit(current.get(), up[static_cast<std::size_t>(i)].get(), material, 2);
    ++*passes;
    current = up[static_cast<std::size_t>(i)];
  }
  // The material must not keep pooled textures bound once they go back.
  material.ClearProperty(ShaderID::Get().BaseTex);
  material.ClearProperty(ShaderID::Get().MainTex);
  return current;
}

void CollectSlots(BloomSlots& slots, std::vector<std::shared_ptr<torvo::RenderTexture>>& release) {
  for (auto& s : slots)
    if (s) release.push_back(std::move(s));
  slots.fill(nullptr);
}

}  // namespace Vantrel::detail
