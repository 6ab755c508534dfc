#include "graphics/posteffects/post_effect_volume.h"

#include "graphics/posteffects/orin_post_effect.h"
#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"
#include "torvo/render/camera.h"

namespace Vantrel::ImageEffect {
namespace {
std::shared_ptr<OrinPostEffect> MainStack(torvo::World& world, torvo::Vec3* position) {
  auto cam = torvo::Camera::main(world);
  if (!cam || !cam->object()) return nullptr;
  *position = cam->transform().position();
  return cam->object()->GetComponent<OrinPostEffect>();
}
}  // namespace

void PostEffectVolume::OnStart() {
  bounds_.center = transform().position();
  bounds_.extents = extends;
}

void PostEffectVolume::OnLateUpdate() {
  torvo::Vec3 p{};
  auto fx = MainStack(world(), &p);
  if (!fx) return;
  const torvo::Vec3 d = glm::abs(p - bounds_.center);
  const bool in = d.x <= bounds_.extents.x && d.y <= bounds_.extents.y && d.z <= bounds_.extents.z;
  if (in && !inside_) {
    // The backup is what the stack holds as the camera comes in, not what it held when the
    // volume started: bloom may have been off then (its settings at their defaults).
    if (fx->BloomEnabled()) {
      backupIntensity = fx->_bloomIntensity;
      backupThreshhold = fx->_bloomThreshhold;
      backupSoftKnee = fx->_bloomSoftKnee;
      backupDiffusion = fx->_bloomDiffusion;
      fx->_bloomIntensity = bloomIntensity;
      fx->_bloomThreshhold = bloomThreshhold;
      fx->_bloomSoftKnee = bloomSoftKnee;
      fx->_bloomDiffusion = bloomDiffusion;
      swapped_ = true;
    }
    inside_ = true;
  } else if (!in && inside_) {
    if (swapped_) {
      fx->_bloomIntensity = backupIntensity;
      fx->_bloomThreshhold = backupThreshhold;
      fx->_bloomSoftKnee = backupSoftKnee;
      fx->_bloomDiffusion = backupDiffusion;
    }
    swapped_ = false;
    inside_ = false;
  }
}

}  // namespace Vantrel::ImageEffect
