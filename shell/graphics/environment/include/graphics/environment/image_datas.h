#pragma once
// ImageDatas: the painting tool's four interface pictures, built in as PNG bytes: the brush's
// soft round mask, the on and off states of its buttons, and the noise it spreads grass colours
// by. Immutable, process-wide; any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "torvo/assets/texture.h"

namespace Vantrel {

class ImageDatas {
 public:
  /// The PNG bytes (static storage, valid for the whole process).
  static std::span<const std::uint8_t> _brushMask();
  static std::span<const std::uint8_t> _buttonOn();
  static std::span<const std::uint8_t> _buttonOff();
  static std::span<const std::uint8_t> _noise();
  /// One of them decoded into a new texture named `name` (the caller owns it); null if the
  /// bytes do not decode.
  static std::shared_ptr<torvo::Texture2D> Decode(std::string_view name, std::span<const std::uint8_t> png);
};

}  // namespace Vantrel
