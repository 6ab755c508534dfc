#pragma once
// PellEmptyImage: an invisible rectangle that still takes pointer events (a hit area over other
// elements). It draws nothing at all: its vertices are cleared whenever they are asked for.

#include <memory>

#include "torvo/ui/graphic.h"

class PellEmptyImage final : public torvo::Graphic {
 public:
  const char* type_name() const override { return "PellEmptyImage"; }
  std::shared_ptr<torvo::Component> Clone() const override { return CloneComponent(*this); }
  /// Leaves `vh` empty.
  void PopulateMesh(torvo::VertexHelper& vh) override { vh.Clear(); }
};
