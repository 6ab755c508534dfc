#pragma once
// QualityLinks: what the quality chain calls in the rendering parts built on top of it (post
// effects, projected shadow, water, vegetation). Those parts fill the entries when they start;
// an empty entry is skipped. An entry of ShellServices; main thread only.

#include <functional>

namespace Vantrel {

struct QualityLinks {
  /// OnChangeQualityLevel() of every active post-effect proxy, in the engine's order.
  std::function<void()> post_effect_proxies;
  /// The projected shadow's texture size in pixels; it rebuilds itself when the size changes.
  std::function<void(int size)> set_shadow_size;
  /// The post-effect manager's timed radial blur, once per frame.
  std::function<void()> handle_radial_blur;
  /// The water and vegetation parts' change steps, run after their level really changed.
  std::function<void()> water_level_changed;
  std::function<void()> vegetation_level_changed;

  /// The links of the live ShellServices (made empty on first use).
  static QualityLinks& Get();
};

}  // namespace Vantrel
