#include "bindings/bind_environment.h"

#include "graphics/characters/register_character_components.h"
#include "graphics/posteffects/register_scene_copy_components.h"

namespace Vantrel {

void BindEnvironment(torvo::lua::State& /*state*/) {
  RegisterCharacterComponents();
  RegisterSceneCopyComponents();
}

}  // namespace Vantrel
