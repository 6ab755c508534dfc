#pragma once
// How the GPU benchmarks time work on the GLES device (llvmpipe in CI), and the anchor C of
// their frame figures. Timer queries are wrong on llvmpipe, so work is timed by the wall clock
// with the GPU finished before the clock starts and before it stops. C is one full-screen copy
// pass, measured in the same run as what it anchors, interleaved with it round by round.

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "torvo/render/render.h"

namespace bench {

/// The middle value (the upper middle of an even count); 0 for none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

/// Milliseconds of wall clock that `work` takes, the GPU finished before and after it.
template <class Work>
double GpuMs(torvo::Device& device, Work&& work) {
  torvo::FinishGpu(device);
  const auto t0 = std::chrono::steady_clock::now();
  std::forward<Work>(work)();
  torvo::FinishGpu(device);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/// C: one full-screen copy pass (the built-in copy shader) from `source` into an 8-bit target
/// of the same size. Made on the current device (Graphics::SetDevice), whose program it builds
/// before the first timing.
class FullScreenCopy {
 public:
  explicit FullScreenCopy(torvo::Device& device, std::shared_ptr<torvo::RenderTexture> source)
      : device_(device),
        source_(std::move(source)),
        dest_(torvo::RenderTexture::Create(
            {source_->width(), source_->height(), 0, torvo::RenderTextureFormat::kARGB32}, "copy")),
        copy_(torvo::Shader::Find("Hidden/Torvo/Blit"), "copy") {
    Pass();
    torvo::FinishGpu(device_);
  }
  /// The copy of an 8-bit `width` x `height` picture of one colour, made here (it leaves that
  /// picture the current render target).
  FullScreenCopy(torvo::Device& device, int width, int height)
      : FullScreenCopy(device, Picture(width, height)) {}
  /// One pass, in milliseconds.
  double TimeMs() {
    return GpuMs(device_, [this] { Pass(); });
  }

 private:
  static std::shared_ptr<torvo::RenderTexture> Picture(int width, int height) {
    auto picture =
        torvo::RenderTexture::Create({width, height, 0, torvo::RenderTextureFormat::kARGB32}, "picture");
    torvo::Graphics::SetRenderTarget(picture.get());
    torvo::Graphics::ClearRenderTarget(true, true, torvo::Color(0.3f, 0.6f, 0.9f, 1.0f));
    return picture;
  }
  void Pass() { torvo::Graphics::Blit(source_.get(), dest_.get(), &copy_, 0); }

  torvo::Device& device_;
  std::shared_ptr<torvo::RenderTexture> source_;
  std::shared_ptr<torvo::RenderTexture> dest_;
  torvo::Material copy_;
};

}  // namespace bench
