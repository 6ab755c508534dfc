#include "graphics/environment/refract_water.h"

#include "graphics/posteffects/scene2texture_handler.h"

namespace Vantrel {

void RefractWater::OnBecameVisible() { Scene2TextureHandler::Instance().Use(*this); }

void RefractWater::OnBecameInvisible() {
  if (auto* handler = Scene2TextureHandler::Existing()) handler->Unuse(*this);
}

// Switched off while visible, it would never hear that it became invisible.
void RefractWater::OnDisable() { OnBecameInvisible(); }

}  // namespace Vantrel
