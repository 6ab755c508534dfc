#pragma once
// The texts of shaders/*.shader, written into a source file of the build by CMake.
#include <span>
#include <string_view>

namespace Vantrel::detail {
std::span<const std::string_view> PostEffectShaderSources();
}  // namespace Vantrel::detail
