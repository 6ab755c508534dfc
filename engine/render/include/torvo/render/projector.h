#pragma once
// Projectors: a material cast onto the opaque renderers in a frustum.

#include <cstdint>
#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/render/material.h"

namespace torvo {

/// Projects its material onto the opaque renderers inside its frustum (looking along +z of its
/// transform): after the opaque queue each such renderer's mesh is drawn again with `material`,
/// with torvo_Projector (projection x world-to-projector, GL clip space) in force, so the
/// shader maps a world position into the projector's 0..1 square itself.
class Projector final : public Component {
 public:
  const char* type_name() const override { return "Projector"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }
  float near_clip_plane = 0.1f;
  float far_clip_plane = 100.0f;
  float field_of_view = 60.0f;  // vertical, degrees
  float aspect_ratio = 1.0f;
  bool orthographic = false;
  float orthographic_size = 10.0f;  // half height
  std::shared_ptr<Material> material;
  /// Layers the projection leaves alone (bit per layer).
  std::uint32_t ignore_layers = 0;

  Mat4 projection_matrix() const;
  /// Same convention as Camera::world_to_camera_matrix.
  Mat4 world_to_projector_matrix() const;
};

}  // namespace torvo
