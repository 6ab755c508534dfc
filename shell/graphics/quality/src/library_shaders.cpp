/*
 * Decodes shader documents from JSON and registers each one whose name no shader holds yet; a
 * document that fails to decode is logged and skipped without stopping the rest.
 */
#include "graphics/quality/library_shaders.h"

#include <string>

#include "launch/l.h"
#include "torvo/render/shader.h"

namespace Vantrel {

void RegisterLibraryShaders(std::span<const std::string_view> documents) {
  for (std::string_view document : documents) {
    auto shader = torvo::Shader::FromJson(document);
    if (!shader) {
      L::LogError("Vak.LibraryShaders: " + shader.status().detail());
      continue;
    }
    if (!torvo::Shader::Find((*shader)->name())) torvo::Shader::Register(std::move(*shader));
  }
}

}  // namespace Vantrel
