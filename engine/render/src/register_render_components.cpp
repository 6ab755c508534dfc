// The render components documents can name, with the fields a scene file sets.
#include <string>

#include "torvo/assets/template.h"
#include "torvo/core/log.h"
#include "torvo/render/render.h"

namespace torvo {
namespace {

Vec4 RectAsVec4(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A number outside the enumeration would leave the renderer's switches with nothing to do; the
// field keeps its value instead.
template <class E>
void SetEnum(E& field, int value, int count, const char* component, const char* name) {
  if (value < 0 || value >= count) {
    Log::Error(std::string(component) + " field '" + name + "': " + std::to_string(value) + " is not one of 0.." +
               std::to_string(count - 1) + "; kept " + std::to_string(static_cast<int>(field)));
    return;
  }
  field = static_cast<E>(value);
}

void RegisterAll() {
  ComponentRegistry::Register<Camera>("Camera")
      .Property("clearFlags", [](const Camera& c) { return static_cast<int>(c.clear_flags); },
                [](Camera& c, int v) { SetEnum(c.clear_flags, v, 4, "Camera", "clearFlags"); })
      .Field("backgroundColor", &Camera::background_color)
      .Field("fieldOfView", &Camera::field_of_view)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographic_size)
      .Field("nearClipPlane", &Camera::near_clip_plane)
      .Field("farClipPlane", &Camera::far_clip_plane)
      .Field("depth", &Camera::depth)
      .Property("rect", [](const Camera& c) { return RectAsVec4(c.rect); },
                [](Camera& c, Vec4 v) { c.rect = Rect{v.x, v.y, v.z, v.w}; })
      .Field("allowHdr", &Camera::allow_hdr)
      .Field("allowMsaa", &Camera::allow_msaa);

  ComponentRegistry::Register<MeshFilter>("MeshFilter").Field("mesh", &MeshFilter::mesh);

  ComponentRegistry::Register<MeshRenderer>("MeshRenderer")
      .Property("material", [](const MeshRenderer& r) { return r.shared_material(); },
                [](MeshRenderer& r, std::shared_ptr<Material> m) { r.set_shared_material(std::move(m)); })
      .Property("sortingOrder", [](const MeshRenderer& r) { return r.sorting_order; },
                [](MeshRenderer& r, int v) { r.sorting_order = v; });

  ComponentRegistry::Register<Light>("Light")
      .Property("type", [](const Light& l) { return static_cast<int>(l.type); },
                [](Light& l, int v) { SetEnum(l.type, v, 3, "Light", "type"); })
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("range", &Light::range)
      .Field("spotAngle", &Light::spot_angle)
      .Field("shadows", &Light::shadows);
}

}  // namespace

void RegisterRenderComponents() {
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace torvo
