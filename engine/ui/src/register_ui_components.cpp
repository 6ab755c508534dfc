// The UI toolkit's component descriptions: the one list of each component's fields.
#include "torvo/assets/component_registry.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "torvo/ui/slider.h"
#include "torvo/ui/text.h"
#include "torvo/ui/ui_components.h"

namespace torvo {
namespace {

// A template because each builder is typed by its component, so the accessors must take the
// concrete G and not a common base.
template <class G>
void GraphicFields(ComponentTypeBuilder<G>& b) {
  b.Property("color", [](const G& g) { return g.color(); }, [](G& g, Color c) { g.set_color(c); })
      .Property("raycastTarget", [](const G& g) { return g.raycast_target; }, [](G& g, bool on) { g.raycast_target = on; });
}

void RegisterAll() {
  // Property goes through a getter and a setter, so loading a value also does the setter's work,
  // here moving the Transform and the children. Field names a plain member and runs no such code.
  // The cast in anchoredPosition is needed because that getter calls ReadBack and so cannot be
  // const.
  ComponentRegistry::Register<RectTransform>("RectTransform")
      .Property("anchorMin", &RectTransform::anchor_min, &RectTransform::set_anchor_min)
      .Property("anchorMax", &RectTransform::anchor_max, &RectTransform::set_anchor_max)
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Property("sizeDelta", &RectTransform::size_delta, &RectTransform::set_size_delta)
      // The read only refreshes the cached position from the Transform; it changes nothing seen.
      .Property("anchoredPosition",
                [](const RectTransform& r) { return const_cast<RectTransform&>(r).anchored_position(); },
                &RectTransform::set_anchored_position);

  // The builder is kept in a variable because GraphicFields takes it by non-const reference, which
  // a temporary cannot bind to.
  auto image = ComponentRegistry::Register<Image>("Image");
  GraphicFields(image);
  image.Property("sprite", &Image::sprite, &Image::set_sprite)
      .Property("type", &Image::type, &Image::set_type)
      .Property("fillMethod", &Image::fill_method, &Image::set_fill_method)
      .Property("fillOrigin", &Image::fill_origin, &Image::set_fill_origin)
      .Property("fillAmount", &Image::fill_amount, &Image::set_fill_amount)
      .Property("fillClockwise", &Image::fill_clockwise, &Image::set_fill_clockwise);

  auto raw = ComponentRegistry::Register<RawImage>("RawImage");
  GraphicFields(raw);
  raw.Property("texture", &RawImage::texture, &RawImage::set_texture)
      .Property(
          "uvRect",
          [](const RawImage& r) {
            // The vector holds a corner and a size, not two corners: (0.25, 0, 0.5, 1) covers u
            // from 0.25 to 0.75. The setter below unpacks the same order, so a value survives a
            // round trip.
            Rect uv = r.uv_rect();
            return Vec4(uv.x, uv.y, uv.width, uv.height);
          },
          [](RawImage& r, Vec4 v) { r.set_uv_rect({v.x, v.y, v.z, v.w}); });

  auto text = ComponentRegistry::Register<Text>("Text");
  GraphicFields(text);
  // The string is taken by value and moved on, which saves a copy; set_text then drops the cached
  // layout if the text differs.
  text.Property("text", &Text::text, [](Text& t, std::string s) { t.set_text(std::move(s)); })
      .Property("fontSize", &Text::font_size, &Text::set_font_size)
      .Property("lineSpacing", &Text::line_spacing, &Text::set_line_spacing)
      .Property("alignment", &Text::alignment, &Text::set_alignment)
      .Property("supportRichText", &Text::support_rich_text, &Text::set_support_rich_text)
      .Property("horizontalOverflow", &Text::horizontal_overflow, &Text::set_horizontal_overflow)
      .Property("verticalOverflow", &Text::vertical_overflow, &Text::set_vertical_overflow)
      .Field("resizeTextForBestFit", &Text::resize_text_for_best_fit);

  // The camera is named by its object; a component read back gives its object.
  ComponentRegistry::Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::render_mode)
      .Property(
          "worldCamera",
          [](const Canvas& c) -> std::shared_ptr<SceneObject> {
            // The camera is held weakly. If it has gone, lock() gives null, both casts below give
            // null too, and the property reads as null.
            auto o = c.world_camera.lock();
            if (auto so = std::dynamic_pointer_cast<SceneObject>(o)) return so;
            // A component that is not attached to an object has nothing to name it by, so it also
            // reads as null.
            if (auto part = std::dynamic_pointer_cast<Component>(o); part && part->object()) return SharedFrom(part->object());
            return nullptr;
          },
          [](Canvas& c, std::shared_ptr<SceneObject> o) { c.world_camera = o; })
      .Field("planeDistance", &Canvas::plane_distance)
      .Field("sortingOrder", &Canvas::sorting_order)
      .Field("overrideSorting", &Canvas::override_sorting)
      .Field("scaleMode", &Canvas::scale_mode)
      .Field("constantScaleFactor", &Canvas::constant_scale_factor)
      .Field("referenceResolution", &Canvas::reference_resolution)
      .Field("matchWidthOrHeight", &Canvas::match_width_or_height);

  // Alpha goes through its setter, while the three flags are written straight to their members.
  ComponentRegistry::Register<CanvasGroup>("CanvasGroup")
      .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::set_alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocks_raycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignore_parent_groups);

  // Has no properties to describe, but is still registered so that the registry knows the type by
  // name.
  ComponentRegistry::Register<RectMask2D>("RectMask2D");

  // The range comes before the value so that a template's value is clamped to its own range.
  ComponentRegistry::Register<Slider>("Slider")
      .Field("minValue", &Slider::min_value)
      .Field("maxValue", &Slider::max_value)
      .Property("value", &Slider::value, &Slider::set_value)
      .Field("direction", &Slider::direction)
      .Field("interactable", &Slider::interactable)
      .Property("fillRect", &Slider::fill_rect, &Slider::set_fill_rect);

  ComponentRegistry::Register<EventSystem>("EventSystem")
      .Field("pixelDragThreshold", &EventSystem::pixel_drag_threshold);
}

}  // namespace

void RegisterUiComponents() {
  // The static's initialiser runs RegisterAll once, on the first call, and later calls do nothing;
  // the language also makes this hold when threads race. The comma expression supplies the value,
  // and the cast below quiets the unused variable warning.
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace torvo
