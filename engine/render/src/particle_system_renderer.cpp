/*
 * Turns a particle system's live particles into one mesh of quads, rebuilt for each camera about
 * to render the object. OnWillRenderObject derives the eye and viewing direction from the camera,
 * and BuildMesh sorts the particles back to front and fills the vertex arrays. The mesh is shared
 * state that the last camera overwrites, so it must be drawn before the next camera rebuilds it.
 * The particle system is looked up on the same object at each use, and without one nothing is
 * built.
 */
#include "torvo/render/particle_system_renderer.h"

#include <algorithm>
#include <numeric>

#include "torvo/core/scene_object.h"
#include "torvo/render/camera.h"

namespace torvo {
namespace {

// One (empty) sub-mesh from the start: the scene renderer places a renderer's sub-meshes before
// this renderer builds its quads for the camera.
std::shared_ptr<Mesh> NewParticleMesh() {
  auto m = std::make_shared<Mesh>("Particles");
  m->SetTriangles({});
  return m;
}

// Corner and texture coordinate are paired by index, so reorder both tables together.
constexpr Vec2 kCorners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
constexpr Vec2 kCornerUv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

}  // namespace

ParticleSystemRenderer::ParticleSystemRenderer() : mesh_(NewParticleMesh()) {}
// A copy gets a mesh of its own; sharing the pointer would let two renderers overwrite each
// other's quads.
ParticleSystemRenderer::ParticleSystemRenderer(const ParticleSystemRenderer& other)
    : Renderer(other), mesh_(NewParticleMesh()) {}

std::shared_ptr<ParticleSystem> ParticleSystemRenderer::System() const {
  return object() ? object()->GetComponent<ParticleSystem>() : nullptr;
}

// Null while no particle is alive, so an old set of quads is not handed out.
std::shared_ptr<Mesh> ParticleSystemRenderer::mesh() const {
  auto system = System();
  return system && system->particle_count() > 0 ? mesh_ : nullptr;
}

Bounds ParticleSystemRenderer::bounds() const {
  auto system = System();
  return system ? system->WorldBounds() : Bounds{};
}

void ParticleSystemRenderer::OnWillRenderObject(Camera& camera) {
  // From the view, which a reflection camera sets apart from its transform.
  const Mat4 camera_to_world = glm::inverse(camera.world_to_camera_matrix());
  // The fourth column of the inverse view is the eye's position. The direction has w = 0, so
  // translation doesn't affect it.
  BuildMesh(Vec3(camera_to_world[3]), Normalized(Vec3(camera_to_world * Vec4(0.0f, 0.0f, -1.0f, 0.0f))));
}

void ParticleSystemRenderer::BuildMesh(const Vec3& eye, const Vec3& forward) {
  auto system = System();
  if (!system) return;
  const ParticleArrays& p = system->particles();
  const std::size_t n = p.position.size();
  const bool world_space = system->simulation_space == SimulationSpace::kWorld;
  const Mat4& to_world = transform().local_to_world();
  const Mat4 to_local = world_space ? transform().world_to_local() : Mat4(1.0f);

  world_.resize(n);
  depth_.resize(n);
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    world_[i] = world_space ? p.position[i] : Vec3(to_world * Vec4(p.position[i], 1.0f));
    // Distance along the viewing direction, measured in world space for both simulation spaces.
    depth_[i] = glm::dot(world_[i] - eye, forward);
  }
  std::iota(order_.begin(), order_.end(), 0u);
  // Sorts indices, farthest first, and leaves the particle arrays untouched: depths 2, 9 and 5
  // give the order 1, 2, 0.
  std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) { return depth_[a] > depth_[b]; });

  Mesh& m = *mesh_;
  m.positions.resize(4 * n);
  m.colors.resize(4 * n);
  m.uv0.resize(4 * n);
  m.uv1.resize(4 * n);
  Vec3 lo(0.0f), hi(0.0f);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = order_[k];
    const int particle = static_cast<int>(i);
    // Vertices are in the object's local space, so world-space particles are converted back.
    const Vec3 centre = world_space ? Vec3(to_local * Vec4(p.position[i], 1.0f)) : p.position[i];
    const Color color = system->CurrentColor(particle);
    const float size = system->CurrentSize(particle);
    const Vec4 tile = system->CurrentSheetTile(particle);
    const float radians = p.rotation[i] * kDeg2Rad;
    // Size is folded into the rotation. Size 2 at 90 degrees gives c = 0 and s = 2, which turns
    // corner (0.5, -0.5) into (1, 1).
    const float c = std::cos(radians) * size, s = std::sin(radians) * size;
    for (std::size_t v = 0; v < 4; ++v) {
      const std::size_t at = 4 * k + v;
      const Vec2 corner = kCorners[v];
      // All four vertices sit at the centre; the rotated corner offset travels separately in uv1.
      m.positions[at] = centre;
      m.colors[at] = color;
      m.uv0[at] = Vec2(tile.z + kCornerUv[v].x * tile.x, tile.w + kCornerUv[v].y * tile.y);
      m.uv1[at] = Vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
    }
    if (k == 0) lo = hi = centre;
    lo = glm::min(lo, centre);
    hi = glm::max(hi, centre);
  }
  // Indices depend only on the particle count, so they are reused while it stays the same. Quad 1
  // uses 4, 5, 6 and 4, 6, 7.
  if (m.triangles().size() != 6 * n) {
    std::vector<std::uint32_t> indices(6 * n);
    for (std::uint32_t q = 0; q < n; ++q) {
      const std::uint32_t b = 4 * q;
      const std::uint32_t quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      std::copy(quad, quad + 6, indices.begin() + 6 * q);
    }
    m.SetTriangles(std::move(indices));
  }
  m.set_bounds(Bounds::FromMinMax(lo, hi));
  // The arrays were written directly, and SetTriangles is skipped when the count is unchanged, so
  // the change has to be announced here.
  m.MarkChanged();
}

}  // namespace torvo
