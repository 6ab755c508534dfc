#pragma once
// The recording device: keeps every operation for tests to read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "torvo/render/device.h"

namespace torvo {

enum class RecordedKind : std::uint8_t { kSetTarget, kClear, kDraw, kBlit, kDiscard, kReadPixels, kPresent, kWarmUp };
std::string_view ToString(RecordedKind kind);

/// One operation kept by the recording device, with everything that was in force.
struct RecordedOp {
  RecordedKind kind = RecordedKind::kDraw;
  /// The current target's name, "" for the screen, and its description (screen: size only).
  std::string target;
  RenderTextureDesc target_desc;
  Rect viewport{};
  bool clear_depth = false;
  bool clear_color = false;
  Color color{};
  std::string mesh;
  int submesh = 0;
  /// The draw's index range (index_count 0: the whole sub-mesh).
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  std::string material;
  std::string shader;
  int pass = -1;
  /// Blit source name ("" for none or the screen) and its description.
  std::string source;
  RenderTextureDesc source_desc;
  /// Material, draw and global keywords, sorted.
  std::vector<std::string> keywords;
  /// Values by property name: globals, overlaid by the draw's, overlaid by the material's.
  std::map<std::string, ShaderValue> values;
  /// The draw's matrices (identity for blits).
  Mat4 model{1.0f};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  /// The draw culled front faces instead of back faces.
  bool invert_culling = false;
  /// The skin matrices of a skinned draw (empty otherwise).
  std::vector<Mat4> bones;
  /// A warm-up of the skinned form.
  bool skinned = false;

  bool HasKeyword(std::string_view k) const;
  /// Null when the property was not in force.
  const ShaderValue* Value(std::string_view name) const;
};

/// Keeps every operation for tests to read. The screen starts at the Application's default
/// size (1280 × 720).
class RecordingDevice final : public Device {
 public:
  RecordingDevice(int width = 1280, int height = 720) : width_(width), height_(height) {}
  std::string_view kind() const override { return "recording"; }
  int screen_width() const override { return width_; }
  int screen_height() const override { return height_; }
  void ResizeScreen(int width, int height) override;
  void SetRenderTarget(RenderTexture* target, const Rect& viewport) override;
  void Clear(bool clear_depth, bool clear_color, const Color& color) override;
  void Draw(const Mesh& mesh, int submesh, const Material& material, int pass, const DrawState& state) override;
  void Blit(const RenderTexture* source, const Material& material, int pass) override;
  /// A texture of the target's size in transparent black (nothing is really drawn).
  Result<std::shared_ptr<Texture2D>> ReadPixels(RenderTexture* source) override;
  void Present() override;
  /// Records the shader (in `shader`) and the keywords; always succeeds.
  bool WarmUp(Shader& shader, const KeywordSet& keywords, bool skinned) override;
  /// Records discards (called by the render layer on DiscardContents of the current target).
  void RecordDiscard(const RenderTexture& texture);

  const std::vector<RecordedOp>& ops() const { return ops_; }
  void ClearOps() {
    ops_.clear();
    total_ops_ = 0;
  }
  /// Operations of one kind, in order.
  std::vector<const RecordedOp*> OpsOf(RecordedKind kind) const;
  /// When false the operations keep no property values (cheaper; benchmarks, the player).
  void set_keep_values(bool keep) { keep_values_ = keep; }
  /// At most this many operations are kept (default 100,000): reaching it drops the oldest
  /// half, so a long run without ClearOps stays bounded. 0 keeps none.
  void set_max_ops(std::size_t max_ops) { max_ops_ = max_ops; }
  /// Every operation recorded since creation or the last ClearOps, kept or dropped.
  std::uint64_t total_ops() const { return total_ops_; }

 private:
  RecordedOp Base(RecordedKind kind) const;
  void AddState(RecordedOp& op, const Material& material, const DrawState* state) const;
  int width_;
  int height_;
  void Keep(RecordedOp op);
  bool keep_values_ = true;
  std::size_t max_ops_ = 100000;
  std::uint64_t total_ops_ = 0;
  std::vector<RecordedOp> ops_;
};

}  // namespace torvo
