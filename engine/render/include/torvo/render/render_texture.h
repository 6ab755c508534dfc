#pragma once
// Render textures, their formats and descriptions, and the process-wide temporary pool.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "torvo/assets/texture.h"
#include "torvo/core/object.h"
#include "torvo/render/device_resource.h"

namespace torvo {

enum class RenderTextureFormat : std::uint8_t {
  kARGB32,          // 8-bit RGBA
  kARGBHalf,        // 16-bit float RGBA
  kRGB111110Float,  // packed 11-11-10 float RGB
  kR8,              // single 8-bit channel
  kARGB4444,
  kRGB565,
  kARGB1555,
  kDefault,         // kARGB32
  kDefaultHDR,      // kARGBHalf
  kDepth,           // depth only (depth_bits 16 or 24, at least 16); sampled, nearest filtering
  kRGHalf,          // two 16-bit float channels (red, green); reads back with blue 0, alpha 1
};
std::string_view ToString(RenderTextureFormat format);
/// kDefault and kDefaultHDR resolved to their concrete formats.
RenderTextureFormat Resolve(RenderTextureFormat format);
bool IsFloatFormat(RenderTextureFormat format);

/// What a render texture is made from; the pool matches on size, depth, format and samples.
struct RenderTextureDesc {
  int width = 256;
  int height = 256;
  int depth_bits = 0;  // 0, 16 or 24 (24 includes stencil on the GPU)
  RenderTextureFormat format = RenderTextureFormat::kARGB32;
  int msaa = 1;        // 1, 2, 4 or 8 samples
  FilterMode filter = FilterMode::kBilinear;
  WrapMode wrap = WrapMode::kClamp;
  /// Same size, depth, (resolved) format and samples.
  bool Matches(const RenderTextureDesc& o) const;
};

/// A texture the GPU draws into. Sizes are clamped to 1..SystemInfo max texture size.
class RenderTexture final : public Object {
 public:
  /// Make render textures with Create (or std::make_shared): the render layer refers to them
  /// weakly, which needs shared ownership.
  explicit RenderTexture(const RenderTextureDesc& desc, std::string name = "RenderTexture");
  RenderTexture(int width, int height, int depth_bits,
                RenderTextureFormat format = RenderTextureFormat::kDefault);
  static std::shared_ptr<RenderTexture> Create(const RenderTextureDesc& desc, std::string name = "RenderTexture");
  const char* type_name() const override { return "RenderTexture"; }

  const RenderTextureDesc& desc() const { return desc_; }
  int width() const { return desc_.width; }
  int height() const { return desc_.height; }
  int depth_bits() const { return desc_.depth_bits; }
  RenderTextureFormat format() const { return desc_.format; }
  int msaa() const { return desc_.msaa; }
  FilterMode filter_mode() const { return desc_.filter; }
  void set_filter_mode(FilterMode f) { desc_.filter = f; }
  WrapMode wrap_mode() const { return desc_.wrap; }
  void set_wrap_mode(WrapMode w) { desc_.wrap = w; }
  /// Size, format or samples can change only before the first use; later calls release the
  /// GPU copy so that the next use rebuilds it.
  void set_size(int width, int height);
  void set_format(RenderTextureFormat format);
  void set_msaa(int samples);
  /// Frees the GPU copy (it is rebuilt on the next use).
  void Release();
  /// The contents may be thrown away; the next draw need not load them.
  void DiscardContents();
  bool contents_discarded() const { return discarded_; }
  bool is_temporary() const { return temporary_; }

  // Temporary pool (process-wide). A released texture is handed out again for the same
  // description; one left unused for `lifetime` frames of TickTemporaryPool is freed.
  static std::shared_ptr<RenderTexture> GetTemporary(const RenderTextureDesc& desc);
  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth_bits = 0,
                                                     RenderTextureFormat format = RenderTextureFormat::kDefault,
                                                     int msaa = 1);
  /// Gives a temporary back; a texture that is not a temporary in use logs an error.
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
  static void ReleaseTemporary(RenderTexture* texture);
  /// One frame passes for the pool: frees what waited `lifetime` frames unused.
  static void TickTemporaryPool();
  static void SetTemporaryLifetime(int frames);
  /// Temporaries held by the pool, in use or free.
  static std::size_t TemporaryCount();
  static std::size_t FreeTemporaryCount();
  /// Drops every pooled texture (tests, shutdown).
  static void ClearTemporaryPool();

  // --- for devices ---
  DeviceResource* device_resource() const { return gpu_.get(); }
  void set_device_resource(std::unique_ptr<DeviceResource> r) { gpu_ = std::move(r); }
  void clear_discarded() { discarded_ = false; }

 private:
  friend class TemporaryPool;
  RenderTextureDesc desc_;
  std::unique_ptr<DeviceResource> gpu_;
  bool discarded_ = false;
  bool temporary_ = false;
};

}  // namespace torvo
