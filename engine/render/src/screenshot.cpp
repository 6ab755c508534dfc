// PNG screenshots of render targets.
#include "torvo/files/files.h"
#include "torvo/render/device.h"

namespace torvo {

bool SaveScreenshot(Device& device, RenderTexture* source, const std::string& path, std::string* error) {
  std::string read_error;
  auto pixels = device.ReadPixels(source, &read_error);
  if (!pixels) {
    if (error) *error = "screenshot: " + read_error;
    return false;
  }
  const auto png = pixels->EncodeToPNG();
  if (png.empty()) {
    if (error) *error = "screenshot: the image could not be encoded";
    return false;
  }
  auto result = files::WriteFileAtomic(path, png.data(), png.size());
  if (!result) {
    if (error) *error = "screenshot: " + result.detail();
    return false;
  }
  return true;
}

}  // namespace torvo
