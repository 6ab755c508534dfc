#pragma once
// A world on the virtual clock stepped one fixed physics step per frame, with the objects the
// gameplay tests share: a floor, loose balls and an eight-piece crate on layer 15.

#include <memory>
#include <string>
#include <vector>

#include "gameplay/destructable.h"
#include "test_world.h"
#include "torvo/physics/collider.h"
#include "torvo/physics/rigidbody.h"

namespace torvo::testing {

class GameplayTest : public WorldTest {
 protected:
  static constexpr int kDamageLayer = 15;

  /// Exactly `steps` physics steps (the first frame measures no time, so it runs first).
  void Simulate(int steps) {
    if (world_->time().frame_count() == 0) Step(1, 0.0);
    Step(steps, world_->time().fixed_delta_time() + 1e-6);
  }

  /// A 40 x 1 x 40 floor whose top is at y = 0.
  void Floor() {
    auto floor = world_->CreateObject("Floor");
    floor->transform().set_position({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->set_size({40, 1, 40});
  }

  /// A small ball with a body on the damage layer; without gravity unless asked.
  std::shared_ptr<Rigidbody> Ball(const std::string& name, const Vec3& at, bool gravity = false) {
    auto o = world_->CreateObject(name);
    o->set_layer(kDamageLayer);
    o->transform().set_position(at);
    o->AddComponent<SphereCollider>()->set_radius(0.1f);
    auto body = o->AddComponent<Rigidbody>();
    body->set_use_gravity(gravity);
    return body;
  }

  /// A 1 m crate at `at` of eight 0.5 m pieces, with `triggers` trigger boxes on its root.
  std::shared_ptr<Destructable> Crate(const Vec3& at, int triggers) {
    auto root = world_->CreateObject("Crate");
    root->set_layer(kDamageLayer);
    root->transform().set_position(at);
    for (int i = 0; i < triggers; ++i) root->AddComponent<BoxCollider>()->set_size(Vec3(1.0f - 0.1f * i));
    for (int i = 0; i < 8; ++i) {
      auto piece = world_->CreateObject("Piece" + std::to_string(i), root.get());
      piece->set_layer(kDamageLayer);
      piece->transform().set_local_position({i & 1 ? 0.25f : -0.25f, i & 2 ? 0.25f : -0.25f, i & 4 ? 0.25f : -0.25f});
      piece->AddComponent<BoxCollider>()->set_size(Vec3(0.49f));
      piece->AddComponent<Rigidbody>();
    }
    return root->AddComponent<Destructable>();
  }
  std::vector<std::shared_ptr<Rigidbody>> Pieces(const Destructable& crate) {
    std::vector<std::shared_ptr<Rigidbody>> out;
    for (const auto& c : crate.destrbs) out.push_back(c->attached_rigidbody());
    return out;
  }
};

}  // namespace torvo::testing
