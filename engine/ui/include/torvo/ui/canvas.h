#pragma once
// Canvases: the root of a UI tree. A root canvas sizes its rectangle transform to the screen
// divided by its scale factor; with kScreenSpaceOverlay it also places itself so that world
// space is screen pixels (origin bottom-left). With kScreenSpaceCamera the render layer places
// the canvas in front of `world_camera`; the layout and the screen mapping stay the same, so ray
// casts work in canvas space for both modes. Screen size comes from World::application().

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"

namespace torvo {

class Graphic;

enum class RenderMode { kScreenSpaceOverlay, kScreenSpaceCamera };
enum class ScaleMode { kConstantPixelSize, kScaleWithScreenSize };

class Canvas final : public Component {
 public:
  const char* type_name() const override { return "Canvas"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  void OnCreate() override;
  void OnEnable() override { UpdateLayout(); }
  void OnLateUpdate() override { UpdateLayout(); }

  RenderMode render_mode = RenderMode::kScreenSpaceOverlay;
  /// The camera object that draws a kScreenSpaceCamera canvas (owned by the render layer).
  std::weak_ptr<Object> world_camera;
  float plane_distance = 100.0f;
  /// Higher orders draw later and are hit first. Nested canvases use it only with override_sorting.
  int sorting_order = 0;
  bool override_sorting = false;
  ScaleMode scale_mode = ScaleMode::kConstantPixelSize;
  /// Used by kConstantPixelSize.
  float constant_scale_factor = 1.0f;
  Vec2 reference_resolution{800.0f, 600.0f};
  /// 0 matches the width, 1 the height, in between blends them logarithmically.
  float match_width_or_height = 0.0f;

  /// Pixels per canvas unit, as of the last layout.
  float scale_factor() const { return scale_factor_; }
  bool is_root() const;
  /// The outermost canvas above (or this one).
  Canvas& root_canvas();
  /// The order that decides drawing and hits: this canvas's, or that of the nearest canvas
  /// above it that sets its own.
  int effective_sorting_order() const;

  /// Screen pixels (origin bottom-left) to the root canvas's own space, and back.
  Vec2 ScreenToCanvas(Vec2 screen) const;
  Vec2 CanvasToScreen(Vec2 canvas_point) const;

  /// Recomputes the scale factor and the root rectangle for the current screen size and
  /// re-applies the anchors of every rectangle below. Runs after each frame's per-frame work and
  /// before every ray cast.
  void UpdateLayout();

  /// The graphics below this canvas in draw order (depth first), active ones only.
  std::vector<std::shared_ptr<Graphic>> CollectGraphics() const;

 private:
  float scale_factor_ = 1.0f;
};

}  // namespace torvo
