#include "ui/press_scale.h"

namespace Pellwyn::UI {

void PressScale::Down(torvo::Transform& target, const torvo::Vec3& to, float seconds,
                      std::weak_ptr<torvo::Component> owner, std::function<void()> release) {
  up_ = false;
  if (tweener_ && tweener_->IsPlaying()) tweener_->Kill();
  tweener_ = torvo::DoScale(target, to, seconds);
  // `this` lives as long as its owner, which the callback checks first.
  tweener_->OnComplete([this, owner = std::move(owner), release = std::move(release)] {
    auto o = owner.lock();
    if (torvo::IsNull(o)) return;
    in_min_ = true;
    if (up_) release();
  });
}

bool PressScale::Up() {
  up_ = true;
  return in_min_;
}

}  // namespace Pellwyn::UI
