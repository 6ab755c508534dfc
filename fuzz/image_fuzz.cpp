// Textures (PNG, JPEG, BMP) and sprite descriptions come from bundles and the resource server.
#include "fuzz_support.h"
#include "torvo/assets/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto decoded = torvo::Texture2D::Decode("fuzz", torvo::fuzz::Bytes(data, size))) {
    const auto& texture = *decoded;
    if (texture->width() <= 0 || texture->height() <= 0 || texture->width() > torvo::Texture2D::kMaxSize ||
        texture->height() > torvo::Texture2D::kMaxSize)
      torvo::fuzz::Fail("a texture size outside 1..kMaxSize");
  }
  torvo::Sprite::Decode("fuzz", torvo::fuzz::Bytes(data, size)).IgnoreError();
  return 0;
}
