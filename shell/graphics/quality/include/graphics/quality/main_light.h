#pragma once
// MainLight publishes the scene's main light direction to every shader; TemplateLightmapData
// re-applies baked lightmap assignments to objects made from template objects. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/math.h"
#include "torvo/render/light.h"
#include "torvo/render/renderer.h"

class MainLight final : public torvo::Component {
 public:
  const char* type_name() const override { return "MainLight"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Optional; set through SetMainLight so the published direction follows an edit.
  std::weak_ptr<torvo::Light> mainLight;
  std::weak_ptr<torvo::Light> MainLightRef() const { return mainLight; }
  void SetMainLight(std::weak_ptr<torvo::Light> light);

  /// Sets the global vector "_MainLightDir": toward the light (the opposite of its forward
  /// direction), w 0; without a light (0.577, 0.577, 0.577, 0).
  void Publish() const;
  void OnStart() override { Publish(); }
};

class TemplateLightmapData final : public torvo::Component {
 public:
  struct RendererInfo {
    std::weak_ptr<torvo::Renderer> renderer;
    int lightmapIndex = -1;
    /// Scale x, y, offset z, w.
    torvo::Vec4 lightmapOffsetScale{1.0f, 1.0f, 0.0f, 0.0f};
  };
  const char* type_name() const override { return "TemplateLightmapData"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// Filled when the template was prepared (described as the arrays "renderers",
  /// "lightmapIndices" and "lightmapOffsetScales").
  std::vector<RendererInfo> m_RendererInfo;

  /// Sets each record's lightmap index and scale-offset on its renderer; a destroyed renderer
  /// is skipped.
  void OnCreate() override;
};
