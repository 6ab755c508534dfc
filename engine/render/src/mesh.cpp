// Meshes: vertex arrays and sub-meshes.
#include "torvo/render/mesh.h"

namespace torvo {

// A mesh has at least one sub-mesh from the start, and set_submesh_count keeps that minimum.
Mesh::Mesh(std::string name) : Asset(AssetType::kMesh, std::move(name)) { submeshes_.resize(1); }

std::shared_ptr<Mesh> Mesh::Quad() {
  auto m = std::make_shared<Mesh>("Quad");
  // Clockwise as seen from -z, which is how front faces are wound.
  m->positions = {{-0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}};
  m->normals.assign(4, Vec3(0.0f, 0.0f, -1.0f));
  m->uv0 = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  // Both triangles share the diagonal from corner 0 to corner 2 and keep the same winding.
  m->SetTriangles({0, 1, 2, 0, 2, 3});
  m->RecalculateBounds();
  return m;
}

// One triangle covers the whole -1..1 square: its long edge runs from (-1, 3) to (3, -1) and
// passes exactly through the corner (1, 1). All callers share this mesh, so changing it would
// affect each of them.
const std::shared_ptr<Mesh>& Mesh::FullScreenTriangle() {
  static const std::shared_ptr<Mesh> tri = [] {
    auto m = std::make_shared<Mesh>("Fullscreen Triangle");
    m->positions = {{-1.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}, {3.0f, -1.0f, 0.0f}};
    m->SetTriangles({0, 1, 2});
    m->RecalculateBounds();
    return m;
  }();
  return tri;
}

// Grows the list as needed: setting sub-mesh 3 on a new mesh makes four, with 1 and 2 empty. A
// negative number is ignored.
void Mesh::SetTriangles(std::vector<std::uint32_t> indices, int submesh) {
  if (submesh < 0) return;
  if (submesh >= submesh_count()) submeshes_.resize(static_cast<std::size_t>(submesh) + 1);
  submeshes_[static_cast<std::size_t>(submesh)] = std::move(indices);
  ++revision_;
}

// Returns a shared empty list for a number out of range, so the reference is valid in either case.
// Changing the sub-meshes can invalidate it.
const std::vector<std::uint32_t>& Mesh::triangles(int submesh) const {
  static const std::vector<std::uint32_t> empty;
  if (submesh < 0 || submesh >= submesh_count()) return empty;
  return submeshes_[static_cast<std::size_t>(submesh)];
}

// Lowering the count discards the index lists past the end.
void Mesh::set_submesh_count(int count) {
  submeshes_.resize(static_cast<std::size_t>(std::max(1, count)));
  ++revision_;
}

// Positions are public and can change without notice, so call this after editing them.
void Mesh::RecalculateBounds() {
  if (positions.empty()) {
    bounds_ = {};
    return;
  }
  // Starting from the first vertex rather than zero keeps the origin out of the box: x values of 5
  // and 7 give 5..7, not 0..7.
  Vec3 lo = positions[0], hi = positions[0];
  for (const Vec3& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  bounds_ = Bounds::FromMinMax(lo, hi);
}

// Returns the first problem found. An optional array may be empty, but otherwise needs one entry
// per vertex.
Status Mesh::Validate() const {
  const std::size_t n = positions.size();
  auto check = [&](std::size_t size, const char* what) {
    if (size != 0 && size != n)
      return Status::Damaged(name() + ": " + what + " has " + std::to_string(size) + " entries for " + std::to_string(n) +
                             " vertices");
    return Status::Ok();
  };
  const std::pair<std::size_t, const char*> arrays[] = {{normals.size(), "normals"}, {tangents.size(), "tangents"},
                                                        {colors.size(), "colors"},   {uv0.size(), "uv0"},
                                                        {uv1.size(), "uv1"},         {bone_weights.size(), "bone weights"}};
  for (const auto& [size, what] : arrays)
    if (Status checked = check(size, what); !checked.ok()) return checked;
  // Influences with zero weight are skipped, so their bone index may hold anything. Without bind
  // poses, a nonzero weight fails.
  for (const BoneWeight& w : bone_weights)
    for (int k = 0; k < 4; ++k)
      if (w.weight[static_cast<std::size_t>(k)] != 0.0f && w.index[static_cast<std::size_t>(k)] >= bind_poses.size())
        return Status::Damaged(name() + ": bone " + std::to_string(w.index[static_cast<std::size_t>(k)]) +
                               " out of range (" + std::to_string(bind_poses.size()) + " bind poses)");
  for (std::size_t s = 0; s < submeshes_.size(); ++s) {
    // Seven indices, for example, leave a remainder of 1 and are rejected; an empty list passes.
    if (submeshes_[s].size() % 3 != 0)
      return Status::Damaged(name() + ": sub-mesh " + std::to_string(s) + " is not a list of triangles");
    for (std::uint32_t i : submeshes_[s])
      if (i >= n)
        return Status::Damaged(name() + ": index " + std::to_string(i) + " out of range in sub-mesh " + std::to_string(s));
  }
  return Status::Ok();
}

}  // namespace torvo
