#include "graphics/quality/library_shaders.h"

#include <string>

#include "launch/l.h"
#include "torvo/render/shader.h"

namespace Vantrel {

void RegisterLibraryShaders(std::span<const std::string_view> documents) {
  for (std::string_view document : documents) {
    std::string error;
    auto shader = torvo::Shader::FromJson(document, &error);
    if (!shader) {
      L::LogError("Vak.LibraryShaders: " + error);
      continue;
    }
    if (!torvo::Shader::Find(shader->name())) torvo::Shader::Register(std::move(shader));
  }
}

}  // namespace Vantrel
