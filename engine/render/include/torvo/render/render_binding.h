#pragma once
// The render types under Native.Torvo that are no components: Material (properties, keywords,
// queue), Shader (Find) and RenderSettings (fog, ambient light). The components (Camera, Light,
// MeshRenderer, ...) reach the scripts from their descriptions.

namespace torvo {
namespace lua {
class State;
}

/// Binds the classes above into `state`, and registers the render components so that a later
/// lua::BindComponents binds them too. Main thread.
void BindRender(lua::State& state);

}  // namespace torvo
