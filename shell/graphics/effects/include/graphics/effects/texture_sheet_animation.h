#pragma once
// TextureSheetAnimation: plays a flip-book of tileX by tileY tiles on the renderer's materials
// at framesPerSecond, in step with the scene's clock. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/render/material.h"

class TextureSheetAnimation final : public torvo::Component {
 public:
  const char* type_name() const override { return "TextureSheetAnimation"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Tiles across and down; a count below 1 counts as 1 (a sheet of 0 tiles is the whole
  /// texture, never a division by zero).
  int tileX = 1;
  int tileY = 1;
  float framesPerSecond = 1.0f;
  /// The renderer's own material instances, taken before the first frame (none without a
  /// renderer: the component then does nothing).
  std::vector<std::shared_ptr<torvo::Material>> materials;
  /// The property the tile goes to: "_MainTex_ST" (scale x, y, offset x, y; row 0 at V = 0).
  static int MainTexST();

  void OnStart() override;
  /// Frame = whole frames since the scene was loaded, modulo the tile count.
  void OnUpdate() override;
};
