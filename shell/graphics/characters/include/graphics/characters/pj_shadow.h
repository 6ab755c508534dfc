#pragma once
// PJShadow: the characters' projected shadow. On the projector's scene object (named "PJShadow"
// in the scene), a child shadow camera placed exactly at the projector draws the objects of the
// layer "ShadowObject" with a replacement shader into a small square texture, published as
// "_ShadowTex" with the matrix "_ShadowMatrix" that maps a world position into it, the shadow
// colour "_ShadowCol" and the keyword "SHADOW_ON"; the projector's material reads them and
// darkens what the texture covers. The texture's size follows the graphics detail tier
// (setShadowSize); a one-pixel border of it is never drawn and holds 0, so the projection's
// clamped edge shows no shadow. Main thread only.

#include <memory>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/render/camera.h"
#include "torvo/render/material.h"
#include "torvo/render/projector.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"

class PJShadow final : public torvo::Component {
 public:
  const char* type_name() const override { return "PJShadow"; }

  /// Optional: becomes the projector's material at creation.
  std::shared_ptr<torvo::Material> android_mat;
  /// Required: what the shadow camera draws the casters with (matched by "RenderType"), taken
  /// at each enabling.
  std::shared_ptr<torvo::Shader> render_shader;
  /// The layer "ShadowObject" (0 when the world has no layer of that name), set at creation.
  std::uint32_t layer_mask = 0;

  /// The shadow's tint, (0.5, 0.5, 0.5, 1) at first. A write is published at once while the
  /// shadow is on (and on every enabling).
  const torvo::Color& shadowCol() const { return shadowCol_; }
  void SetShadowCol(const torvo::Color& color);

  /// The texture side in pixels shared by every shadow, 2048 at first. A different size is
  /// stored and, when the scene object "PJShadow" has an enabled PJShadow, rebuilds that shadow
  /// (off and on again) with a texture of the new size; otherwise the next enabling uses it.
  static void setShadowSize(int size);
  static int shadowSize();
  /// Restricts `cam`'s drawing to the normalised rectangle `r` (cut to 0..1) while keeping the
  /// full-viewport projection: geometry lands where it would without the rectangle, but only the
  /// pixels inside it are drawn.
  static void SetScissorRect(torvo::Camera& cam, torvo::Rect r);
  /// The scripts' OnUpdate: does nothing.
  void OnUpdateScript() {}

  /// The shadow camera (null before the first enabling), texture (null while off) and projector.
  std::shared_ptr<torvo::Camera> shadowCamera() const { return shadowCamera_.Get(); }
  const std::shared_ptr<torvo::RenderTexture>& shadowTex() const { return shadowTex_; }
  std::shared_ptr<torvo::Projector> projector() const { return projector_.Get(); }
  /// clip x, y from -1..1 to texture space 0..1.
  const torvo::Mat4& shadowBias() const { return shadowBias_; }

  /// Without a projector on the object or without render_shader the component disables itself.
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  /// Follows the projector and the main camera, publishes the matrix, keeps the border undrawn.
  void OnLateUpdate() override;
  void OnDestroy() override;

 private:
  void InitShadow(torvo::Material* material);

  torvo::Color shadowCol_{0.5f, 0.5f, 0.5f, 1.0f};
  torvo::Handle<torvo::Camera> shadowCamera_;
  std::shared_ptr<torvo::RenderTexture> shadowTex_;
  torvo::Handle<torvo::Projector> projector_;
  torvo::Handle<torvo::Camera> mainCamera_;
  torvo::Mat4 shadowBias_{1.0f};
  bool usable_ = false;  // a projector and a replacement shader were there at creation
  bool on_ = false;      // enabled and publishing
};
