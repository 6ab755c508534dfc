#pragma once
// The rendering library's own shaders: the documents each part compiles in (its *.shader files)
// are made known to the engine, so ShaderCache::Find finds them when the scripts added no shader
// of that name (a shader bundle's shader of the same name still wins). Main thread only.

#include <span>
#include <string_view>

namespace Vantrel {

/// Parses each document and registers it with the engine under its name; a shader the engine
/// knows by that name already (registered before, or replaced on purpose) stays. A document
/// that does not parse is logged as an error ("Vak.LibraryShaders: <why>") and skipped.
void RegisterLibraryShaders(std::span<const std::string_view> documents);

}  // namespace Vantrel
