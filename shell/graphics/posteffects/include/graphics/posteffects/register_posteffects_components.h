#pragma once
// The post-effect part's components, each described once (scene documents, copies, scripts),
// and its shaders made known to the engine (post_effect_shaders.h). Idempotent; main thread,
// before scenes are loaded and before the Lua state is made.

namespace Vantrel {
void RegisterPostEffectComponents();
}  // namespace Vantrel
