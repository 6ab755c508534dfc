#include "graphics/posteffects/heat_distortion.h"

#include "graphics/posteffects/scene2texture_handler.h"

namespace {
void GiveUp(torvo::Component& user) {
  if (auto* handler = Vantrel::Scene2TextureHandler::Existing()) handler->Unuse(user);
}
}  // namespace

void HeatDistortion::OnBecameVisible() { Vantrel::Scene2TextureHandler::Instance().Use(*this); }

void HeatDistortion::OnBecameInvisible() { GiveUp(*this); }

// Switched off while visible, it would never hear that it became invisible.
void HeatDistortion::OnDisable() { GiveUp(*this); }
