/*
 * Fetches the pictures' PNG bytes by name from a lookup the build generates, and decodes such
 * bytes into textures on request.
 */
#include "graphics/environment/image_datas.h"

#include <string>

namespace Vantrel {
namespace detail {
// Generated from images/*.png by the build (see CMakeLists.txt).
std::span<const std::uint8_t> VegetationImage(std::string_view name);
}  // namespace detail

std::span<const std::uint8_t> ImageDatas::_brushMask() { return detail::VegetationImage("brush-mask"); }
std::span<const std::uint8_t> ImageDatas::_buttonOn() { return detail::VegetationImage("button-on"); }
std::span<const std::uint8_t> ImageDatas::_buttonOff() { return detail::VegetationImage("button-off"); }
std::span<const std::uint8_t> ImageDatas::_noise() { return detail::VegetationImage("noise"); }

std::shared_ptr<torvo::Texture2D> ImageDatas::Decode(std::string_view name, std::span<const std::uint8_t> png) {
  auto texture = torvo::Texture2D::Decode(std::string(name), png);
  // The result is tested before it is dereferenced, so a failed decode becomes a null pointer that
  // the caller has to check for.
  return texture ? *texture : nullptr;
}

}  // namespace Vantrel
