#pragma once
// SceneBlockTransparent: scenery between the camera and the player's character fades to a low
// alpha and back, so the character is never hidden by walls, trees or buildings. In a frame in
// which the main camera or the character (GraphicsManager::RolePosition) moved, a sphere of
// radius 0.1 is swept from one metre above the character to the camera against layerMask; the
// mesh renderers of what it meets (at most 8 objects, and everything below them) fade out, every
// other tracked renderer fades back in, and one that is opaque again gets its shared materials
// back and is forgotten. Renderers are held weakly: a destroyed one is dropped. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/core/math.h"
#include "torvo/physics/physics.h"
#include "torvo/render/material.h"
#include "torvo/render/renderer.h"
#include "torvo/render/shader.h"

namespace Vantrel {

class SceneBlockTransparent final : public torvo::Component {
 public:
  /// One faded renderer.
  struct TransparentData {
    /// The renderer's shared materials before the fade, given back when it is opaque again.
    std::vector<std::shared_ptr<torvo::Material>> defaultMaterials;
    /// Its own material instances being faded (their shaders swapped to the transparent variants).
    std::vector<std::shared_ptr<torvo::Material>> materials;
    bool fadeOut = true;
    float alpha = 1.0f;
  };

  const char* type_name() const override { return "SceneBlockTransparent"; }

  /// Seconds from opaque to targetAlpha (and back); 0 or less jumps at once.
  float fadeTime = 1.0f;
  /// The alpha blockers fade to (taken within 0..1).
  float targetAlpha = 0.2f;
  /// The layers the sweep meets: "Default", "Scene", "Reflect" and "ReflectScene", set at the start.
  std::uint32_t layerMask = 0;

  /// Accepted and ignored: the sweep always starts at the character.
  void SetOrigin(const torvo::Vec3& origin) { (void)origin; }

  /// The tracked state of `renderer`, or null when it is not being faded.
  const TransparentData* Find(const torvo::Renderer* renderer) const;
  std::size_t trackedCount() const { return transparentRenderers.size(); }
  /// Sweeps run since the start (tests and benchmarks count them).
  int castCount() const { return casts_; }

  void OnStart() override;
  void OnLateUpdate() override;
  /// Faded scenery gets its shared materials back: nothing stays see-through once the component
  /// stops driving it.
  void OnDisable() override;

 private:
  struct Tracked {
    torvo::Handle<torvo::Renderer> renderer;
    const torvo::Renderer* key;  // for the lookups of a sweep; the handle says whether it still lives
    TransparentData data;
  };
  void Cast(const torvo::Vec3& camera);
  void Track(const std::shared_ptr<torvo::Renderer>& renderer);
  void StepAlpha(float dt);

  std::vector<Tracked> transparentRenderers;
  std::vector<std::size_t> removedRenderers;  // indices into transparentRenderers, this frame
  std::array<torvo::RaycastHit, 8> hitResults;
  std::map<std::string, std::shared_ptr<torvo::Shader>, std::less<>> replaceShaders;
  torvo::Vec3 origin{0.0f}, lastOrgin{0.0f}, lastCamerPos{0.0f};
  int casts_ = 0;
  bool sweepDue_ = false;
};

}  // namespace Vantrel
