#pragma once
// Devices: the GPU behind the render layer, and how to make one.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "torvo/core/math.h"
#include "torvo/core/object.h"
#include "torvo/core/status.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"
#include "torvo/render/shader_values.h"

namespace torvo {

/// What a draw runs with, resolved when it is issued.
struct DrawState {
  Mat4 model{1.0f};
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  /// Keywords of the draw only (for example LIGHTMAP_ON), added to material and global ones.
  KeywordSet extra_keywords;
  /// Values of the draw only (renderer lightmap), between the material and the globals.
  PropertySheet extra_values;
  /// Swaps the faces that culling removes (mirrored views).
  bool invert_culling = false;
  /// A skinned draw: one matrix per bind pose of the mesh, from the mesh's bind space to its
  /// posed space (the model matrix still applies after). Only used when the mesh has bone
  /// weights; empty draws the bind pose. Valid during the call only.
  std::span<const Mat4> bones;
  /// Draws `index_count` indices of the sub-mesh from index `first_index` (a static batch's
  /// ranges); 0 draws the whole sub-mesh. A range past the sub-mesh's end is cut to it.
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
};

/// The GPU behind the render layer. The screen is a target of screen_width × screen_height
/// owned by the device; null targets mean the screen.
class Device {
 public:
  virtual ~Device() = default;
  /// "recording", "gles3-egl" or "gles3-sdl".
  virtual std::string_view kind() const = 0;
  virtual int screen_width() const = 0;
  virtual int screen_height() const = 0;
  virtual void ResizeScreen(int width, int height) = 0;

  /// Makes `target` (null: the screen) current with the pixel viewport.
  virtual void SetRenderTarget(RenderTexture* target, const Rect& viewport) = 0;
  virtual void Clear(bool clear_depth, bool clear_color, const Color& color) = 0;
  /// Draws one sub-mesh with one pass (-1: every pass in order).
  virtual void Draw(const Mesh& mesh, int submesh, const Material& material, int pass, const DrawState& state) = 0;
  /// A full-screen draw of `material` after _MainTex was bound to `source`.
  virtual void Blit(const RenderTexture* source, const Material& material, int pass) = 0;
  /// The pixels of `source` (null: the screen), bottom row first; never null on success.
  /// Unsupported for a depth-only target, an i/o error when the GPU fails to read.
  virtual Result<std::shared_ptr<Texture2D>> ReadPixels(RenderTexture* source) = 0;
  /// Shows the screen (window) or ends the frame (headless).
  virtual void Present() = 0;
  /// Builds every pass of `shader` for the variant `keywords` selects, in the skinned form a
  /// skinned draw uses when `skinned`, so the first draw with it does not stall. False when a
  /// pass fails to build (the shader becomes unsupported).
  virtual bool WarmUp(Shader& shader, const KeywordSet& keywords, bool skinned) = 0;

  /// The current target; null for the screen, and also once the target was destroyed.
  RenderTexture* current_target() const;
  const Rect& current_viewport() const { return current_viewport_; }

 protected:
  /// Remembers the target without keeping it alive.
  void set_current(RenderTexture* target, const Rect& viewport);

 private:
  RenderTexture* current_target_ = nullptr;
  std::weak_ptr<const Object> current_weak_;
  bool current_shared_ = false;
  Rect current_viewport_{};
};

enum class DeviceType : std::uint8_t { kRecording, kHeadless, kWindow };

struct DeviceOptions {
  DeviceType type = DeviceType::kHeadless;
  int width = 1280;
  int height = 720;
  std::string title = "torvo";
  bool vsync = true;
};

/// Counters of a GLES device, for tests and benchmarks.
struct GlesStats {
  int program_compilations = 0;  // shader variants built (compiled and linked)
  int draw_calls = 0;
  int texture_uploads = 0;
};

/// A device of the given type (never null on success). Unsupported when the platform has no way
/// to make it (no EGL, no display; without a display SDL may still offer its offscreen driver),
/// an i/o error when making the context fails. Fills the SystemInfo from the GPU's abilities.
/// Keep one GLES device at a time: each makes its context current on the calling thread when
/// created.
Result<std::shared_ptr<Device>> CreateDevice(const DeviceOptions& options);
/// GLES devices only: their counters; null for other devices.
const GlesStats* GetGlesStats(const Device& device);
/// Window devices: pumps window events; false once the user closed the window.
bool PumpWindowEvents(Device& device);
/// Blocks until the GPU finished the submitted work (benchmarks time with it).
void FinishGpu(Device& device);

/// Writes the pixels of a target (null: the screen) as a PNG file, atomically. Fails with the
/// read's or the write's code when reading or writing fails; the detail starts "screenshot: ".
/// With `width` and `height` above 0 the picture is first resampled to that size (filtered in
/// linear light, so a thumbnail keeps the picture's brightness); an invalid argument when either
/// is above Texture2D::kMaxSize.
Status SaveScreenshot(Device& device, RenderTexture* source, const std::string& path, int width = 0, int height = 0);

}  // namespace torvo
