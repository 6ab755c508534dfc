// The render layer's own meshes and the name lookup documents use for built-in assets.
#include <array>

#include "torvo/render/mesh.h"
#include "torvo/render/render_assets.h"
#include "torvo/render/shader.h"

namespace torvo {

std::shared_ptr<Mesh> Mesh::Cube() {
  auto m = std::make_shared<Mesh>("Cube");
  // Each face as the quad's layout around its outward normal n: u = n x v, so that the corners
  // run clockwise seen from outside, the front-face winding.
  struct Face {
    Vec3 n, v;
  };
  const std::array<Face, 6> faces = {{{{0, 0, -1}, {0, 1, 0}},
                                      {{0, 0, 1}, {0, 1, 0}},
                                      {{1, 0, 0}, {0, 1, 0}},
                                      {{-1, 0, 0}, {0, 1, 0}},
                                      {{0, 1, 0}, {0, 0, 1}},
                                      {{0, -1, 0}, {0, 0, 1}}}};
  std::vector<std::uint32_t> indices;
  for (const Face& f : faces) {
    const Vec3 u = glm::cross(f.n, f.v);
    const Vec3 c = f.n * 0.5f;
    const auto base = static_cast<std::uint32_t>(m->positions.size());
    m->positions.insert(m->positions.end(), {c + (-u - f.v) * 0.5f, c + (-u + f.v) * 0.5f,
                                             c + (u + f.v) * 0.5f, c + (u - f.v) * 0.5f});
    m->normals.insert(m->normals.end(), 4, f.n);
    m->uv0.insert(m->uv0.end(), {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}});
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  m->SetTriangles(std::move(indices));
  m->RecalculateBounds();
  return m;
}

std::shared_ptr<Asset> FindBuiltinRenderAsset(std::string_view name, std::optional<AssetType> type) {
  if (!type || *type == AssetType::kMesh) {
    if (name == "Cube") return Mesh::Cube();
    if (name == "Quad") return Mesh::Quad();
  }
  if (!type || *type == AssetType::kShader) return Shader::Find(name);
  return nullptr;
}

}  // namespace torvo
