#pragma once
// Drawing particle systems: camera-facing quads, one per live particle of the ParticleSystem on
// the same object, sorted back to front for each camera that draws them.

#include <cstdint>
#include <memory>
#include <vector>

#include "torvo/anim/particle_system.h"
#include "torvo/render/renderer.h"

namespace torvo {

/// The renderer of a ParticleSystem (the first on its object). Its material draws the quads
/// (the built-in "Torvo/Particles/Additive" and "Torvo/Particles/Alpha" shaders take the
/// particle's colour from the vertices and its tile of `_MainTex` from the first uv set). It
/// sorts with every other renderer by queue, `sorting_order` and distance; inside the system
/// the particles are drawn farthest first.
///
/// The mesh: four vertices per particle, all at the particle's centre (object-local), with the
/// corner's offset in view-space units (size and rotation applied) in the second uv set, which
/// the vertex stage adds after the view transform; colour and texture-sheet tile per vertex.
class ParticleSystemRenderer final : public Renderer {
 public:
  ParticleSystemRenderer();
  /// A copy has the settings and a mesh of its own.
  ParticleSystemRenderer(const ParticleSystemRenderer& other);
  const char* type_name() const override { return "ParticleSystemRenderer"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  /// The quads of the last build; null while the system has no live particles (nothing draws).
  std::shared_ptr<Mesh> mesh() const override;
  /// The live particles' world bounds (ParticleSystem::WorldBounds).
  Bounds bounds() const override;
  /// Sorts and builds the quads for this camera, just before it draws.
  void OnWillRenderObject(Camera& camera) override;

  /// Builds the quads for a viewer at `eye` looking along `forward` (world space): particles
  /// sorted by decreasing distance along `forward`. The mesh is kept and reused (its index list
  /// changes only when the particle count does).
  void BuildMesh(const Vec3& eye, const Vec3& forward);

 private:
  std::shared_ptr<ParticleSystem> System() const;
  std::shared_ptr<Mesh> mesh_;
  std::vector<std::uint32_t> order_;
  std::vector<float> depth_;
  std::vector<Vec3> world_;
};

}  // namespace torvo
