// PNG screenshots of render targets.
#include "torvo/files/files.h"
#include "torvo/render/device.h"

namespace torvo {

Status SaveScreenshot(Device& device, RenderTexture* source, const std::string& path) {
  auto pixels = device.ReadPixels(source);
  if (!pixels) return pixels.status().WithContext("screenshot");
  const auto png = (*pixels)->EncodeToPNG();
  if (png.empty()) return Status::IoError("screenshot: the image could not be encoded");
  return files::WriteFileAtomic(path, png.data(), png.size()).WithContext("screenshot");
}

}  // namespace torvo
