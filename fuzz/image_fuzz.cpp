// Textures (PNG, JPEG, BMP) and sprite descriptions come from bundles and the resource server.
#include "fuzz_support.h"
#include "torvo/assets/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  if (auto texture = torvo::Texture2D::Decode("fuzz", torvo::fuzz::Bytes(data, size), &error)) {
    if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > torvo::Texture2D::kMaxSize ||
        texture->height() > torvo::Texture2D::kMaxSize)
      torvo::fuzz::Fail("a texture size outside 1..kMaxSize");
  }
  (void)torvo::Sprite::Decode("fuzz", torvo::fuzz::Bytes(data, size), &error);
  return 0;
}
