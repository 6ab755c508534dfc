#include "ui/register_ui_components.h"

#include "torvo/assets/template.h"
#include "torvo/ui/canvas.h"
#include "torvo/ui/canvas_group.h"
#include "torvo/ui/event_system.h"
#include "torvo/ui/graphic.h"
#include "torvo/ui/rect_transform.h"
#include "torvo/ui/slider.h"
#include "torvo/ui/text.h"
#include "ui/pell_button.h"

namespace Pellwyn::UI {
namespace {

using torvo::ComponentRegistry;

template <class G>
void GraphicFields(torvo::ComponentTypeBuilder<G>& b) {
  b.Property("color", [](const G& g) { return g.color(); }, [](G& g, torvo::Color c) { g.set_color(c); })
      .Property("raycastTarget", [](const G& g) { return g.raycast_target; }, [](G& g, bool on) { g.raycast_target = on; });
}

void RegisterAll() {
  ComponentRegistry::Register<torvo::RectTransform>("RectTransform")
      .Property("anchorMin", &torvo::RectTransform::anchor_min, &torvo::RectTransform::set_anchor_min)
      .Property("anchorMax", &torvo::RectTransform::anchor_max, &torvo::RectTransform::set_anchor_max)
      .Property("pivot", &torvo::RectTransform::pivot, &torvo::RectTransform::set_pivot)
      .Property("sizeDelta", &torvo::RectTransform::size_delta, &torvo::RectTransform::set_size_delta)
      // The read only refreshes the cached position from the Transform; it changes nothing seen.
      .Property("anchoredPosition",
                [](const torvo::RectTransform& r) { return const_cast<torvo::RectTransform&>(r).anchored_position(); },
                &torvo::RectTransform::set_anchored_position);

  auto image = ComponentRegistry::Register<torvo::Image>("Image");
  GraphicFields(image);
  image.Property("sprite", &torvo::Image::sprite, &torvo::Image::set_sprite)
      .Property("type", &torvo::Image::type, &torvo::Image::set_type)
      .Property("fillMethod", &torvo::Image::fill_method, &torvo::Image::set_fill_method)
      .Property("fillOrigin", &torvo::Image::fill_origin, &torvo::Image::set_fill_origin)
      .Property("fillAmount", &torvo::Image::fill_amount, &torvo::Image::set_fill_amount)
      .Property("fillClockwise", &torvo::Image::fill_clockwise, &torvo::Image::set_fill_clockwise);

  auto raw = ComponentRegistry::Register<torvo::RawImage>("RawImage");
  GraphicFields(raw);
  raw.Property("texture", &torvo::RawImage::texture, &torvo::RawImage::set_texture)
      .Property(
          "uvRect",
          [](const torvo::RawImage& r) {
            torvo::Rect uv = r.uv_rect();
            return torvo::Vec4(uv.x, uv.y, uv.width, uv.height);
          },
          [](torvo::RawImage& r, torvo::Vec4 v) { r.set_uv_rect({v.x, v.y, v.z, v.w}); });

  auto text = ComponentRegistry::Register<torvo::Text>("Text");
  GraphicFields(text);
  text.Property("text", &torvo::Text::text, [](torvo::Text& t, std::string s) { t.set_text(std::move(s)); })
      .Property("fontSize", &torvo::Text::font_size, &torvo::Text::set_font_size)
      .Property("lineSpacing", &torvo::Text::line_spacing, &torvo::Text::set_line_spacing)
      .Property("alignment", &torvo::Text::alignment, &torvo::Text::set_alignment)
      .Property("supportRichText", &torvo::Text::support_rich_text, &torvo::Text::set_support_rich_text)
      .Property("horizontalOverflow", &torvo::Text::horizontal_overflow, &torvo::Text::set_horizontal_overflow)
      .Property("verticalOverflow", &torvo::Text::vertical_overflow, &torvo::Text::set_vertical_overflow)
      .Field("resizeTextForBestFit", &torvo::Text::resize_text_for_best_fit);

  ComponentRegistry::Register<torvo::Canvas>("Canvas")
      .Field("renderMode", &torvo::Canvas::render_mode)
      .Field("planeDistance", &torvo::Canvas::plane_distance)
      .Field("sortingOrder", &torvo::Canvas::sorting_order)
      .Field("overrideSorting", &torvo::Canvas::override_sorting)
      .Field("scaleMode", &torvo::Canvas::scale_mode)
      .Field("constantScaleFactor", &torvo::Canvas::constant_scale_factor)
      .Field("referenceResolution", &torvo::Canvas::reference_resolution)
      .Field("matchWidthOrHeight", &torvo::Canvas::match_width_or_height);

  ComponentRegistry::Register<torvo::CanvasGroup>("CanvasGroup")
      .Property("alpha", &torvo::CanvasGroup::alpha, &torvo::CanvasGroup::set_alpha)
      .Field("interactable", &torvo::CanvasGroup::interactable)
      .Field("blocksRaycasts", &torvo::CanvasGroup::blocks_raycasts)
      .Field("ignoreParentGroups", &torvo::CanvasGroup::ignore_parent_groups);

  ComponentRegistry::Register<torvo::RectMask2D>("RectMask2D");

  // The range comes before the value so that a template's value is clamped to its own range.
  ComponentRegistry::Register<torvo::Slider>("Slider")
      .Field("minValue", &torvo::Slider::min_value)
      .Field("maxValue", &torvo::Slider::max_value)
      .Property("value", &torvo::Slider::value, &torvo::Slider::set_value)
      .Field("direction", &torvo::Slider::direction)
      .Field("interactable", &torvo::Slider::interactable)
      .Property("fillRect", &torvo::Slider::fill_rect, &torvo::Slider::set_fill_rect);

  ComponentRegistry::Register<torvo::EventSystem>("EventSystem")
      .Field("pixelDragThreshold", &torvo::EventSystem::pixel_drag_threshold);

  ComponentRegistry::Register<PellButton>("PellButton")
      .Field("isActive", &PellButton::isActive)
      .Field("_tweenTarget", &PellButton::_tweenTarget)
      .Field("_showPressed", &PellButton::_showPressed)
      .Field("_pressed", &PellButton::_pressed)
      .Field("_pressedDuration", &PellButton::_pressedDuration)
      .Field("_showDiverge", &PellButton::_showDiverge)
      .Field("_diverge", &PellButton::_diverge)
      .Field("_divergeDuration", &PellButton::_divergeDuration)
      .Field("_clickDelay", &PellButton::_clickDelay);
}

}  // namespace

void RegisterUiComponents() {
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace Pellwyn::UI
