#pragma once
// The engine's own shaders, written in the shader asset JSON form.
#include <string_view>
#include <vector>

namespace torvo::builtin {
/// Every built-in shader document.
const std::vector<std::string_view>& ShaderDocuments();
}  // namespace torvo::builtin
