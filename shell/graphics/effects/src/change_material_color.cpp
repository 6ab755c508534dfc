/*
 * Paints the renderer's materials with one colour, written to their _Color property on each
 * update. The field starts from the first material's colour, so nothing changes on screen until it
 * is set.
 */
#include "graphics/effects/change_material_color.h"

#include "torvo/core/scene_object.h"
#include "torvo/render/renderer.h"

namespace Vantrel {
namespace {
int ColorId() {
  static const int id = torvo::PropertyToID("_Color");
  return id;
}
}  // namespace

void ChangeMaterialColor::TakeMaterials() {
  if (auto renderer = object()->GetComponent<torvo::Renderer>()) _materials = renderer->materials();
}

void ChangeMaterialColor::OnCreate() {
  TakeMaterials();
  // No material, no colour to start from: the field's own value stands.
  if (!_materials.empty() && !torvo::IsNull(_materials.front())) _color = _materials.front()->GetColor(ColorId());
}

void ChangeMaterialColor::OnUpdate() {
  // An empty list is taken again on each update, so materials the renderer gains later are still
  // picked up.
  if (_materials.empty()) TakeMaterials();
  for (const auto& m : _materials)
    if (!torvo::IsNull(m)) m->SetColor(ColorId(), _color);
}

}  // namespace Vantrel
