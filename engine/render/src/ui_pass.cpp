// The UI pass: canvases of the UI toolkit drawn through the device.
#include "ui_pass.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "torvo/core/log.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/text.h"

namespace torvo {
namespace {
// Finds the active root canvases of the world and draws their graphics as meshes through the
// device. BeginFrame must run first, as it fills the sorted canvas list that CanvasesFor and
// DrawOverlay split between camera and screen. Both kinds of canvas end in DrawCanvas, which sets
// up the matrices and hands each graphic to DrawGraphic. That builds the vertices, takes glyph UVs
// from the atlases for text, and reuses a mesh and materials cached per graphic. EndFrame drops
// the cache entries of graphics that no longer exist.
void CollectCanvases(const SceneObject& o, std::vector<std::shared_ptr<Canvas>>& out) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& c : o.components()) {
    if (auto canvas = std::dynamic_pointer_cast<Canvas>(c); canvas && canvas->is_active_and_enabled() && canvas->is_root()) {
      out.push_back(std::move(canvas));
      return;  // canvases below belong to this one's tree
    }
  }
  for (const auto& child : o.children()) CollectCanvases(*child, out);
}

const Transform& RootTransform(Canvas& canvas) { return canvas.root_canvas().transform(); }
}  // namespace

void UiPass::BeginFrame(World& world) {
  canvases_.clear();
  for (Scene* scene : {&world.active_scene(), &world.kept_scene()})
    for (const auto& root : scene->roots()) CollectCanvases(*root, canvases_);
  // The stable sort keeps canvases of equal sorting order in the order they were collected: active
  // scene before kept scene, parents before later siblings.
  std::stable_sort(canvases_.begin(), canvases_.end(),
                   [](const auto& a, const auto& b) { return a->sorting_order < b->sorting_order; });
}

std::vector<Canvas*> UiPass::CanvasesFor(const Camera& camera) const {
  std::vector<Canvas*> out;
  for (const auto& canvas : canvases_) {
    if (canvas->render_mode != RenderMode::kScreenSpaceCamera) continue;
    auto owner = canvas->world_camera.lock();
    // The canvas may refer to either the camera itself or the object that carries it, so both are
    // compared.
    if (!owner || (owner.get() != camera.object() && owner.get() != &camera)) continue;
    out.push_back(canvas.get());
  }
  return out;
}

void UiPass::DrawOverlay(Device& device) {
  bool any = false;
  for (const auto& canvas : canvases_) {
    const bool camera_mode = canvas->render_mode == RenderMode::kScreenSpaceCamera && !IsNull(canvas->world_camera.lock());
    if (camera_mode) continue;  // a camera canvas without a camera draws as an overlay
    // The target is switched only when the first overlay canvas turns up, so a frame without one
    // leaves the device's target alone.
    if (!any) {
      device.SetRenderTarget(nullptr, {0, 0, static_cast<float>(device.screen_width()),
                                       static_cast<float>(device.screen_height())});
      any = true;
    }
    DrawCanvas(*canvas, device);
  }
}

void UiPass::EndFrame() {
  // Entries go by whether the graphic exists, not by whether it was drawn, so a hidden graphic
  // keeps its mesh and materials for when it reappears.
  std::erase_if(cache_, [](const auto& kv) { return IsNull(kv.second.graphic.lock()); });
}

// Canvas space has its origin at the screen centre and is scaled by the canvas's factor. On a 1920
// by 1080 screen with factor 2, the point (100, 50) lands on pixel (960 + 200, 540 + 100) = (1160,
// 640).
void UiPass::DrawCanvas(Canvas& canvas, Device& device) {
  const Application& app = canvas.world().application();
  // At least 1, because the orthographic projection divides by width and height and a screen size
  // of 0 would break it.
  const float w = static_cast<float>(std::max(1, app.screen_width()));
  const float h = static_cast<float>(std::max(1, app.screen_height()));
  // A zero or negative factor is replaced by 1 so the canvas neither collapses nor flips.
  const float s = canvas.scale_factor() > 0.0f ? canvas.scale_factor() : 1.0f;
  // Canvas space to screen pixels, then pixels to clip space over the whole target.
  const Mat4 to_screen = glm::scale(glm::translate(Mat4(1.0f), Vec3(w * 0.5f, h * 0.5f, 0.0f)), Vec3(s, s, 1.0f));
  const Mat4 projection = glm::ortho(0.0f, w, 0.0f, h, -10000.0f, 10000.0f);
  for (const auto& g : canvas.CollectGraphics()) DrawGraphic(*g, to_screen, projection, device);
}

GlyphAtlas* UiPass::AtlasFor(const std::string& path, int pixel_size) {
  auto key = std::make_pair(path, pixel_size);
  auto it = atlases_.find(key);
  if (it != atlases_.end()) return it->second.get();
  auto atlas = GlyphAtlas::Open(path, pixel_size, pixel_size > 48 ? 2048 : 1024);
  if (!atlas) Log::Error("Torvo.UiPass: " + atlas.status().detail());
  // A failed open is stored as null, so the error is logged once per path and size and the open is
  // not tried again. Callers must handle the null result.
  return atlases_.emplace(key, atlas ? std::move(*atlas) : nullptr).first->second.get();
}

namespace {
/// One graphic's vertices in canvas space, with one index list per draw.
struct Geometry {
  std::vector<Vec3> positions;
  std::vector<Color> colors;
  std::vector<Vec2> uv0, uv1;
  std::vector<std::vector<std::uint32_t>> submeshes;
};

/// Copies the geometry into the mesh only when it changed, so unchanged UI is not uploaded again.
void Apply(Mesh& mesh, Geometry& g) {
  // The sub-mesh counts are compared before the loop, so triangles() is asked only for sub-meshes
  // that the mesh has.
  bool same = mesh.positions == g.positions && mesh.colors == g.colors && mesh.uv0 == g.uv0 && mesh.uv1 == g.uv1 &&
              mesh.submesh_count() == static_cast<int>(g.submeshes.size());
  for (std::size_t k = 0; same && k < g.submeshes.size(); ++k) same = mesh.triangles(static_cast<int>(k)) == g.submeshes[k];
  if (same) return;
  // The arrays are moved out of g, so the caller must not read its geometry after Apply.
  mesh.positions = std::move(g.positions);
  mesh.colors = std::move(g.colors);
  mesh.uv0 = std::move(g.uv0);
  mesh.uv1 = std::move(g.uv1);
  // The count is set first so that each index passed to SetTriangles below refers to an existing
  // sub-mesh.
  mesh.set_submesh_count(static_cast<int>(g.submeshes.size()));
  for (std::size_t k = 0; k < g.submeshes.size(); ++k) mesh.SetTriangles(std::move(g.submeshes[k]), static_cast<int>(k));
  mesh.RecalculateBounds();
}
}  // namespace

void UiPass::DrawGraphic(Graphic& graphic, const Mat4& canvas_to_screen, const Mat4& projection, Device& device) {
  const float alpha = graphic.inherited_alpha();
  // Tested before BuildMesh, so invisible graphics cost no mesh building.
  if (alpha <= 0.0f || graphic.culled() || !graphic.canvas()) return;
  VertexHelper vh;
  graphic.BuildMesh(vh);
  if (vh.index_count() == 0) return;

  auto& cached = cache_[graphic.instance_id()];
  auto* text = dynamic_cast<Text*>(&graphic);
  // The map lookup above creates an empty entry for a new graphic, and the missing mesh marks it.
  // Name, shader and first material are therefore chosen once per graphic.
  if (!cached.mesh) {
    cached.graphic = graphic.weak_from_this();
    cached.mesh = std::make_shared<Mesh>(graphic.object()->name());
    cached.materials.push_back(std::make_shared<Material>(Shader::Find(text ? "Torvo/UI/Text" : "Torvo/UI/Default"),
                                                          text ? "UI Text" : "UI Default"));
  }
  // Vertices go into the root canvas's space, where the clip rectangles live.
  const Transform& root = RootTransform(*graphic.canvas());
  // Goes from the graphic's space to world and then to the root canvas. Moving the whole canvas
  // moves both transforms together and leaves the relative matrix the same, apart from rounding.
  const Mat4 to_canvas = root.world_to_local() * graphic.transform().local_to_world();
  const auto& verts = vh.vertices();
  Geometry geo;
  geo.positions.resize(verts.size());
  geo.colors.resize(verts.size());
  geo.uv0.resize(verts.size());
  geo.uv1.resize(verts.size());
  for (std::size_t i = 0; i < verts.size(); ++i) {
    geo.positions[i] = Vec3(to_canvas * Vec4(verts[i].position, 1.0f));
    geo.colors[i] = verts[i].color;
    geo.uv0[i] = verts[i].uv0;
    geo.uv1[i] = verts[i].uv1;
  }

  std::vector<TextureRef> textures;  // one per sub-mesh
  if (!text) {
    std::vector<std::uint32_t> indices;
    indices.reserve(vh.indices().size());
    for (int i : vh.indices())
      if (i >= 0 && i < vh.vertex_count()) indices.push_back(static_cast<std::uint32_t>(i));
    // Trims to whole triangles: 8 remaining indices become 8 / 3 * 3 = 6.
    indices.resize(indices.size() / 3 * 3);
    geo.submeshes.push_back(std::move(indices));
    textures.emplace_back(graphic.main_texture());
  } else {
    // Glyph quads come four vertices each (top-left, top-right, bottom-right, bottom-left) in
    // layout order; modifiers that add copies repeat that order. Glyphs of different faces or
    // sizes live in different atlases, so each atlas gets its own sub-mesh and draw.
    const TextLayout& layout = text->layout();
    const std::size_t glyphs = layout.glyphs.size();
    std::vector<GlyphAtlas*> atlases;
    // Stops before an incomplete last quad, and the test on glyphs prevents a modulo by zero. When
    // modifiers add copies, the quad number wraps: with 3 glyphs and 24 vertices there are 6
    // quads, and quad 4 uses glyph 1.
    for (std::size_t q = 0; glyphs && q * 4 + 3 < verts.size(); ++q) {
      const TextGlyph& tg = layout.glyphs[q % glyphs];
      if (tg.codepoint == 0 || tg.face < 0 || !text->font()) continue;
      GlyphAtlas* a = AtlasFor(text->font()->face_path(tg.face), std::max(1, tg.pixel_size));
      const Glyph* g = a ? a->GetGlyph(tg.codepoint) : nullptr;
      // Skipped quads keep their vertices but get no indices. They are not drawn, and q * 4 still
      // finds the right vertices for later quads.
      if (!g || g->pixels.width <= 0) continue;
      const Rect& uv = g->uv;
      // The top corners take the larger v and the bottom corners the smaller one, matching the
      // corner order given above.
      geo.uv0[q * 4 + 0] = {uv.x, uv.yMax()};
      geo.uv0[q * 4 + 1] = {uv.xMax(), uv.yMax()};
      geo.uv0[q * 4 + 2] = {uv.xMax(), uv.y};
      geo.uv0[q * 4 + 3] = {uv.x, uv.y};
      auto at = std::find(atlases.begin(), atlases.end(), a);
      // Atlas, sub-mesh and texture are appended together so that one position addresses all
      // three; the draw loop below relies on this.
      if (at == atlases.end()) {
        atlases.push_back(a);
        geo.submeshes.emplace_back();
        textures.emplace_back(a->texture());
        at = atlases.end() - 1;
      }
      const auto b = static_cast<std::uint32_t>(q * 4);
      auto& list = geo.submeshes[static_cast<std::size_t>(at - atlases.begin())];
      // Two triangles share the diagonal from the first corner to the third. Quad 2 starts at
      // vertex 8 and gives 8, 9, 10 and 10, 11, 8.
      list.insert(list.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
    }
    // Text without a single drawable glyph stops here and leaves the cached mesh as it was.
    if (atlases.empty()) return;
  }
  Apply(*cached.mesh, geo);

  static const int main_tex = PropertyToID("_MainTex"), color = PropertyToID("_Color"), clip = PropertyToID("_ClipRect");
  Rect clip_rect;
  const bool clipped = graphic.GetClipRect(&clip_rect);
  DrawState state;
  state.model = canvas_to_screen;
  state.projection = projection;
  // Each atlas needs its own material because the texture is set per material. The list grows by
  // copying the first and does not shrink, so spare materials stay for later frames.
  while (cached.materials.size() < textures.size())
    cached.materials.push_back(std::make_shared<Material>(*cached.materials.front()));
  for (std::size_t k = 0; k < textures.size(); ++k) {
    Material& mat = *cached.materials[k];
    mat.SetTexture(main_tex, textures[k]);
    // Inherited alpha goes through the material colour instead of being multiplied into the vertex
    // colours here.
    mat.SetColor(color, Color(1.0f, 1.0f, 1.0f, alpha));
    if (clipped) {
      mat.EnableKeyword("UI_CLIP_RECT");
      // Passes two corners, not a position and size: a rectangle at (10, 20) that is 100 wide and
      // 50 high becomes (10, 20, 110, 70).
      mat.SetVector(clip, Vec4(clip_rect.x, clip_rect.y, clip_rect.xMax(), clip_rect.yMax()));
    } else {
      // Materials persist between frames, so the keyword has to be turned off explicitly once a
      // graphic is no longer clipped.
      mat.DisableKeyword("UI_CLIP_RECT");
    }
    device.Draw(*cached.mesh, static_cast<int>(k), mat, -1, state);
  }
}

}  // namespace torvo
