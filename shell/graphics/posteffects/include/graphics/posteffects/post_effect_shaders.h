#pragma once
// The post effects' own shaders (the *.shader documents beside this part's sources, built into
// the library), made known to the engine by name. The scripts' shader bundle may still replace
// any of them through ShaderCache. Main thread only.

namespace Vantrel {

/// Registers every post-effect shader with the engine (torvo::Shader::Register), so that
/// ShaderCache::Find finds them when no bundle added its own. A name the engine knows already
/// is left as it is (idempotent);
/// a broken document is logged and skipped.
void RegisterPostEffectShaders();

}  // namespace Vantrel
