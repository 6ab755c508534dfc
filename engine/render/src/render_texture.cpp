// Render textures and the process-wide temporary pool.
#include <algorithm>

#include "torvo/core/log.h"
#include "torvo/render/graphics.h"
#include "torvo/render/recording_device.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/system_info.h"

namespace torvo {

// Keeps texture descriptions within the device's limits and lends textures out of one process-wide
// pool. Constructors and setters pass their input through Sanitise, and a setter that changes the
// description drops gpu_, which belonged to the old one. GetTemporary leads to Take, which reuses
// a free entry with a matching description or adds a new one. The borrower must hand it back
// through ReleaseTemporary, because the pool goes by its in_use flag and not by who still holds a
// pointer. TickTemporaryPool ages the free entries and drops those left idle too long.
std::string_view ToString(RenderTextureFormat format) {
  switch (format) {
    case RenderTextureFormat::kARGB32: return "ARGB32";
    case RenderTextureFormat::kARGBHalf: return "ARGBHalf";
    case RenderTextureFormat::kRGB111110Float: return "RGB111110Float";
    case RenderTextureFormat::kR8: return "R8";
    case RenderTextureFormat::kARGB4444: return "ARGB4444";
    case RenderTextureFormat::kRGB565: return "RGB565";
    case RenderTextureFormat::kARGB1555: return "ARGB1555";
    case RenderTextureFormat::kDefault: return "Default";
    case RenderTextureFormat::kDefaultHDR: return "DefaultHDR";
    case RenderTextureFormat::kDepth: return "Depth";
    case RenderTextureFormat::kRGHalf: return "RGHalf";
  }
  return "unknown";
}

// Formats are compared after this step, so kDefault and kARGB32 count as equal and a pooled
// texture made for one can serve a request for the other.
RenderTextureFormat Resolve(RenderTextureFormat format) {
  if (format == RenderTextureFormat::kDefault) return RenderTextureFormat::kARGB32;
  if (format == RenderTextureFormat::kDefaultHDR) return RenderTextureFormat::kARGBHalf;
  return format;
}

bool IsFloatFormat(RenderTextureFormat format) {
  format = Resolve(format);
  return format == RenderTextureFormat::kARGBHalf || format == RenderTextureFormat::kRGB111110Float ||
         format == RenderTextureFormat::kRGHalf;
}

// Filter and wrap are left out: textures that differ only there still match, and Take overwrites
// both on reuse.
bool RenderTextureDesc::Matches(const RenderTextureDesc& o) const {
  return width == o.width && height == o.height && depth_bits == o.depth_bits &&
         Resolve(format) == Resolve(o.format) && msaa == o.msaa;
}

namespace {
RenderTextureDesc Sanitise(RenderTextureDesc d) {
  // The limit is raised to at least 1 because std::clamp needs its lower bound not to exceed the
  // upper one.
  const int max = std::max(1, SystemInfo::Get().max_texture_size);
  d.width = std::clamp(d.width, 1, max);
  d.height = std::clamp(d.height, 1, max);
  // Zero or less means no depth buffer, 1 to 16 becomes 16, and anything above becomes 24, so a
  // request for 32 gets 24.
  d.depth_bits = d.depth_bits <= 0 ? 0 : (d.depth_bits <= 16 ? 16 : 24);
  if (d.format == RenderTextureFormat::kDepth) {
    // A depth-only texture is its depth buffer, which cannot be multisampled and sampled alike.
    d.depth_bits = std::max(d.depth_bits, 16);
    d.msaa = 1;
    d.filter = FilterMode::kPoint;
  }
  // Rounds down to 8, 4, 2 or 1 samples: 6 becomes 4, and 0 or a negative count becomes 1.
  d.msaa = d.msaa >= 8 ? 8 : d.msaa >= 4 ? 4 : d.msaa >= 2 ? 2 : 1;
  return d;
}
}  // namespace

RenderTexture::RenderTexture(const RenderTextureDesc& desc, std::string name)
    : Object(std::move(name)), desc_(Sanitise(desc)) {}

RenderTexture::RenderTexture(int width, int height, int depth_bits, RenderTextureFormat format)
    : RenderTexture(RenderTextureDesc{width, height, depth_bits, format}) {}

std::shared_ptr<RenderTexture> RenderTexture::Create(const RenderTextureDesc& desc, std::string name) {
  return std::make_shared<RenderTexture>(desc, std::move(name));
}

void RenderTexture::set_size(int width, int height) {
  RenderTextureDesc d = desc_;
  d.width = width;
  d.height = height;
  d = Sanitise(d);
  // Compared after clamping: with a limit of 4096, asking for 5000 on a texture already 4096 wide
  // changes nothing and keeps gpu_.
  if (d.width == desc_.width && d.height == desc_.height) return;
  desc_ = d;
  gpu_.reset();
}

void RenderTexture::set_format(RenderTextureFormat format) {
  if (format == desc_.format) return;
  desc_.format = format;
  // The whole description is checked again because a change to kDepth also forces a depth buffer,
  // one sample and point filtering.
  desc_ = Sanitise(desc_);
  gpu_.reset();
}

void RenderTexture::set_msaa(int samples) {
  RenderTextureDesc d = desc_;
  d.msaa = samples;
  d = Sanitise(d);
  // Also compared after rounding, so asking for 3 samples on a texture with 2 returns here.
  if (d.msaa == desc_.msaa) return;
  desc_ = d;
  gpu_.reset();
}

void RenderTexture::Release() { gpu_.reset(); }

void RenderTexture::DiscardContents() {
  discarded_ = true;
  if (auto* rec = dynamic_cast<RecordingDevice*>(&Graphics::device())) rec->RecordDiscard(*this);
}

// --- the pool ---------------------------------------------------------------------------------

class TemporaryPool {
 public:
  // The pool holds its own reference, so a texture outlives its borrower's pointer; in_use stays
  // set until Give, even if the borrower has dropped it.
  struct Entry {
    std::shared_ptr<RenderTexture> texture;
    bool in_use = false;
    int idle_frames = 0;
  };

  static TemporaryPool& Get() {
    static TemporaryPool pool;
    return pool;
  }

  std::shared_ptr<RenderTexture> Take(const RenderTextureDesc& wanted) {
    // Entries hold sanitised descriptions, so the request must be sanitised too: one for 32 depth
    // bits would otherwise never match the stored 24.
    const RenderTextureDesc desc = Sanitise(wanted);
    for (auto& e : entries_) {
      if (!e.in_use && e.texture->desc_.Matches(desc)) {
        e.in_use = true;
        e.idle_frames = 0;
        // Sampling state is the caller's choice each time, never the previous user's.
        e.texture->desc_.filter = desc.filter;
        e.texture->desc_.wrap = desc.wrap;
        return e.texture;
      }
    }
    auto t = std::make_shared<RenderTexture>(desc, "TempBuffer " + std::to_string(++serial_) + " " +
                                                       std::to_string(desc.width) + "x" + std::to_string(desc.height));
    t->temporary_ = true;
    entries_.push_back({t, true, 0});
    return t;
  }

  // Finds the entry by address and only marks it free. The contents and gpu_ stay for the next
  // Take, so a borrower must not go on using the texture after this.
  void Give(const RenderTexture* texture) {
    if (!texture) return;
    for (auto& e : entries_) {
      if (e.texture.get() == texture) {
        if (!e.in_use) {
          Log::Error("Torvo.RenderTexture.ReleaseTemporary: released twice: " + texture->name());
          return;
        }
        e.in_use = false;
        e.idle_frames = 0;
        return;
      }
    }
    Log::Error("Torvo.RenderTexture.ReleaseTemporary: not a temporary texture: " + texture->name());
  }

  // Entries in use do not age. With a lifetime of 15, a released texture goes on the 15th tick
  // after its release, unless Take lends it again first and resets the count.
  void Tick() {
    for (auto& e : entries_)
      if (!e.in_use) ++e.idle_frames;
    std::erase_if(entries_, [&](const Entry& e) {
      if (e.in_use || e.idle_frames < lifetime_) return false;
      // Someone may still hold a pointer to the texture, so it is unmarked and its gpu_ dropped
      // before the pool lets go of it.
      e.texture->temporary_ = false;
      e.texture->gpu_.reset();
      return true;
    });
  }

  // Drops borrowed entries as well. Their holders keep the object but lose its gpu_, and releasing
  // it later logs an error because the pool no longer knows it.
  void Clear() {
    for (auto& e : entries_) {
      e.texture->temporary_ = false;
      e.texture->gpu_.reset();
    }
    entries_.clear();
  }

  std::size_t count() const { return entries_.size(); }
  std::size_t free_count() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.in_use; }));
  }
  int lifetime_ = 15;

 private:
  std::vector<Entry> entries_;
  std::uint64_t serial_ = 0;
};

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(const RenderTextureDesc& desc) {
  return TemporaryPool::Get().Take(desc);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth_bits,
                                                           RenderTextureFormat format, int msaa) {
  RenderTextureDesc d;
  d.width = width;
  d.height = height;
  d.depth_bits = depth_bits;
  d.format = format;
  d.msaa = msaa;
  return GetTemporary(d);
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
  TemporaryPool::Get().Give(texture.get());
}
void RenderTexture::ReleaseTemporary(RenderTexture* texture) { TemporaryPool::Get().Give(texture); }
void RenderTexture::TickTemporaryPool() { TemporaryPool::Get().Tick(); }
// At least 1, so a texture released within a frame can still be reused until the next tick.
void RenderTexture::SetTemporaryLifetime(int frames) { TemporaryPool::Get().lifetime_ = std::max(1, frames); }
std::size_t RenderTexture::TemporaryCount() { return TemporaryPool::Get().count(); }
std::size_t RenderTexture::FreeTemporaryCount() { return TemporaryPool::Get().free_count(); }
void RenderTexture::ClearTemporaryPool() { TemporaryPool::Get().Clear(); }

}  // namespace torvo
