#pragma once
// The texts of shaders/*.shader, compiled into the library by CMake (torvo_embed_shaders).
#include <string_view>
#include <vector>

namespace Vantrel::detail {
const std::vector<std::string_view>& PostEffectShaderSources();
}  // namespace Vantrel::detail
