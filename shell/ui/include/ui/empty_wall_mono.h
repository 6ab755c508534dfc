#pragma once
// EmptyWallMono: two lists of transforms placed in a scene for the scripts (navigation ray
// cast points and effect points); no behaviour of its own.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/transform.h"

class EmptyWallMono final : public torvo::Component {
 public:
  const char* type_name() const override { return "EmptyWallMono"; }
  std::vector<std::shared_ptr<torvo::Transform>> NavMeshRaycast;
  std::vector<std::shared_ptr<torvo::Transform>> NavMeshEffect;
};
