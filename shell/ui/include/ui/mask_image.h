#pragma once
// MaskImage: writes a second UV channel that runs 0..1 across the image's sprite, also when the
// sprite is a part of an atlas page, so that masking shaders can sample a mask over the sprite
// alone. Sits beside an Image on the same object; changes nothing without a sprite or when the
// sprite's rectangle has no width or height.

#include <memory>

#include "torvo/core/handle.h"
#include "torvo/ui/graphic.h"

class MaskImage final : public torvo::Component, public torvo::MeshModifier {
 public:
  const char* type_name() const override { return "MaskImage"; }
  /// Takes the Image on the same object.
  void OnCreate() override;
  /// Main thread; while the component is active.
  void ModifyMesh(torvo::VertexHelper& vh) override;

  /// The image whose sprite is read; null when the object has none.
  std::shared_ptr<torvo::Image> image() const { return image_.Get(); }

 private:
  torvo::Handle<torvo::Image> image_;
};
