// The recording device: keeps every operation with the state that was in force.
#include <algorithm>

#include "torvo/render/recording_device.h"
#include "torvo/render/shader_globals.h"

namespace torvo {

// A shared target that died while bound is reported as null instead of as a dangling pointer.
RenderTexture* Device::current_target() const {
  if (current_shared_ && current_weak_.expired()) return nullptr;
  return current_target_;
}

// A texture not owned by a shared_ptr yields an expired weak pointer from the start. The flag
// records that difference, so current_target doesn't mistake such a texture for a destroyed one;
// its owner must keep it alive while it is bound.
void Device::set_current(RenderTexture* target, const Rect& viewport) {
  current_target_ = target;
  current_weak_ = target ? target->weak_from_this() : std::weak_ptr<const Object>();
  current_shared_ = target && !current_weak_.expired();
  current_viewport_ = viewport;
}

std::string_view ToString(RecordedKind kind) {
  switch (kind) {
    case RecordedKind::kSetTarget: return "set_target";
    case RecordedKind::kClear: return "clear";
    case RecordedKind::kDraw: return "draw";
    case RecordedKind::kBlit: return "blit";
    case RecordedKind::kDiscard: return "discard";
    case RecordedKind::kReadPixels: return "read_pixels";
    case RecordedKind::kPresent: return "present";
    case RecordedKind::kWarmUp: return "warm_up";
  }
  return "unknown";
}

// Binary search needs the keywords sorted, so anything that fills the list has to keep that order.
bool RecordedOp::HasKeyword(std::string_view k) const {
  return std::binary_search(keywords.begin(), keywords.end(), k);
}

// Null when the name wasn't recorded, which includes every name while the device isn't keeping
// values. The pointer lives no longer than the operation.
const ShaderValue* RecordedOp::Value(std::string_view name) const {
  auto it = values.find(std::string(name));
  return it == values.end() ? nullptr : &it->second;
}

void RecordingDevice::ResizeScreen(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

// Starts each record with the target and viewport in force. Name and description are copied, so
// the record stays readable after the texture is gone. The screen has no texture to describe, so
// its size and depth are filled in by hand.
RecordedOp RecordingDevice::Base(RecordedKind kind) const {
  RecordedOp op;
  op.kind = kind;
  if (RenderTexture* target = current_target()) {
    op.target = target->name();
    op.target_desc = target->desc();
  } else {
    op.target_desc.width = width_;
    op.target_desc.height = height_;
    op.target_desc.depth_bits = 24;
  }
  op.viewport = current_viewport();
  return op;
}

// Keywords are the union of the material's, the global ones and, for draws, those of the draw
// state.
void RecordingDevice::AddState(RecordedOp& op, const Material& material, const DrawState* state) const {
  op.material = material.name();
  op.shader = material.shader() ? material.shader()->name() : "";
  KeywordSet k = KeywordSet::Union(material.keywords(), ShaderGlobals::keywords());
  if (state) k = KeywordSet::Union(k, state->extra_keywords);
  op.keywords = k.names();
  if (!keep_values_) return;
  // Later writes replace earlier ones under the same name: globals first, then the draw state,
  // then the material. If a global sets a property to 1 and the material sets it to 2, the record
  // holds 2.
  for (const auto& [id, v] : ShaderGlobals::values().values()) op.values[PropertyName(id)] = v;
  if (state)
    for (const auto& [id, v] : state->extra_values.values()) op.values[PropertyName(id)] = v;
  for (const auto& [id, v] : material.values().values()) op.values[PropertyName(id)] = v;
}

void RecordingDevice::SetRenderTarget(RenderTexture* target, const Rect& viewport) {
  // Has to come before Base, which reads the current target; otherwise the record would name the
  // previous one.
  set_current(target, viewport);
  if (target) target->clear_discarded();
  Keep(Base(RecordedKind::kSetTarget));
}

void RecordingDevice::Clear(bool clear_depth, bool clear_color, const Color& color) {
  RecordedOp op = Base(RecordedKind::kClear);
  op.clear_depth = clear_depth;
  op.clear_color = clear_color;
  op.color = color;
  Keep(std::move(op));
}

// Nothing is rasterised: the draw is stored with its matrices, index range and material state.
void RecordingDevice::Draw(const Mesh& mesh, int submesh, const Material& material, int pass, const DrawState& state) {
  RecordedOp op = Base(RecordedKind::kDraw);
  op.mesh = mesh.name();
  op.submesh = submesh;
  op.first_index = state.first_index;
  op.index_count = state.index_count;
  op.pass = pass;
  op.model = state.model;
  op.view = state.view;
  op.projection = state.projection;
  op.invert_culling = state.invert_culling;
  // Copied into the record, which outlives the caller's draw state.
  op.bones.assign(state.bones.begin(), state.bones.end());
  AddState(op, material, &state);
  Keep(std::move(op));
}

// The destination is whatever SetRenderTarget bound last. With no draw state, only global and
// material values are recorded.
void RecordingDevice::Blit(const RenderTexture* source, const Material& material, int pass) {
  RecordedOp op = Base(RecordedKind::kBlit);
  op.mesh = Mesh::FullScreenTriangle()->name();
  op.pass = pass;
  if (source) {
    op.source = source->name();
    op.source_desc = source->desc();
  }
  AddState(op, material, nullptr);
  Keep(std::move(op));
}

void RecordingDevice::RecordDiscard(const RenderTexture& texture) {
  RecordedOp op = Base(RecordedKind::kDiscard);
  op.source = texture.name();
  op.source_desc = texture.desc();
  Keep(std::move(op));
}

// Returns a new texture of the source's size, or the screen's for a null source; no pixels are
// copied into it.
Result<std::shared_ptr<Texture2D>> RecordingDevice::ReadPixels(RenderTexture* source) {
  RecordedOp op = Base(RecordedKind::kReadPixels);
  const int w = source ? source->width() : width_;
  const int h = source ? source->height() : height_;
  if (source) {
    op.source = source->name();
    op.source_desc = source->desc();
  }
  Keep(std::move(op));
  return std::make_shared<Texture2D>(source ? source->name() : "Screen", w, h);
}

void RecordingDevice::Present() { Keep(Base(RecordedKind::kPresent)); }

// Records just the keywords passed in, without merging the global ones, and reports success each
// time.
bool RecordingDevice::WarmUp(Shader& shader, const KeywordSet& keywords, bool skinned) {
  RecordedOp op = Base(RecordedKind::kWarmUp);
  op.shader = shader.name();
  op.keywords = keywords.names();
  op.skinned = skinned;
  Keep(std::move(op));
  return true;
}

// The total counts every operation, including those dropped later; a limit of 0 keeps the count
// alone.
void RecordingDevice::Keep(RecordedOp op) {
  ++total_ops_;
  if (max_ops_ == 0) return;
  // Drops the oldest half in one go, so the costly shift of the vector isn't repeated for each
  // operation. With a limit of 100, the 101st operation erases 50 and leaves 51 after the push.
  if (ops_.size() >= max_ops_) ops_.erase(ops_.begin(), ops_.begin() + static_cast<std::ptrdiff_t>(ops_.size() - max_ops_ / 2));
  ops_.push_back(std::move(op));
}

// The pointers lead into the device's own list, in recorded order. Use them before the next
// operation is recorded, since that may move or erase the entries.
std::vector<const RecordedOp*> RecordingDevice::OpsOf(RecordedKind kind) const {
  std::vector<const RecordedOp*> out;
  for (const auto& op : ops_)
    if (op.kind == kind) out.push_back(&op);
  return out;
}

}  // namespace torvo
