#include "ui/mask_image.h"

#include "torvo/core/scene_object.h"

void MaskImage::OnCreate() { image_ = object()->GetComponent<torvo::Image>(); }

void MaskImage::ModifyMesh(torvo::VertexHelper& vh) {
  if (!is_active_and_enabled()) return;
  // A template may add the image after this component.
  if (!image_) image_ = object()->GetComponent<torvo::Image>();
  const auto img = image_.Get();
  const torvo::Vec4 outer = torvo::Image::OuterUV(img ? img->active_sprite().get() : nullptr);
  const float w = outer.z - outer.x, h = outer.w - outer.y;
  // A zero (or degenerate) rectangle would divide by zero: the channel stays as it was.
  if (!(w != 0.0f) || !(h != 0.0f)) return;
  for (torvo::UIVertex& v : vh.vertices()) v.uv1 = {(v.uv0.x - outer.x) / w, (v.uv0.y - outer.y) / h};
}
