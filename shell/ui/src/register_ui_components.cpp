// The game's button components: their one description each.
#include "ui/register_ui_components.h"

#include "torvo/assets/component_registry.h"
#include "torvo/ui/ui_components.h"
#include "ui/pell_button.h"
#include "ui/ui_button_scale.h"
#include "ui/ui_event_listener.h"
#include "ui/widgets.h"
#include "ui/link_image_text.h"

namespace Pellwyn::UI {
namespace {

using torvo::ComponentRegistry;

// Runs once, through RegisterUiComponents below. Each chain names a component type and its script
// path, then lists what can be reached by name: Field takes a pointer to a data member, Property a
// getter and a setter.
void RegisterAll() {
  // The toolkit's own UI components are registered here too, so a caller needs just the one call
  // for both sets.
  torvo::RegisterUiComponents();
  // The strings are independent of the C++ names. Renaming a member stops this from compiling
  // until the pointer is changed, but a changed string compiles and silently alters the name that
  // outside data has to use.
  ComponentRegistry::Register<PellButton>("PellButton")
      .ScriptPath("Pellwyn.UI.PellButton")
      .Field("isActive", &PellButton::isActive)
      .Field("_tweenTarget", &PellButton::_tweenTarget)
      .Field("_showPressed", &PellButton::_showPressed)
      .Field("_pressed", &PellButton::_pressed)
      .Field("_pressedDuration", &PellButton::_pressedDuration)
      .Field("_showDiverge", &PellButton::_showDiverge)
      .Field("_diverge", &PellButton::_diverge)
      .Field("_divergeDuration", &PellButton::_divergeDuration)
      .Field("_clickDelay", &PellButton::_clickDelay);

  // "_enabled" is the scripts' own flag (SetEnabled / Enabled), never read by the component; it
  // is not named "enabled", which is every component's own switch.
  ComponentRegistry::Register<UIButtonScale>("UIButtonScale")
      .ScriptPath("Pellwyn.UI.UIButtonScale")
      .Field("tweenTarget", &UIButtonScale::tweenTarget)
      .Field("showPressed", &UIButtonScale::showPressed)
      .Field("pressed", &UIButtonScale::pressed)
      .Field("pressedDuration", &UIButtonScale::pressedDuration)
      .Field("showDiverge", &UIButtonScale::showDiverge)
      .Field("diverge", &UIButtonScale::diverge)
      .Field("divergeDuration", &UIButtonScale::divergeDuration)
      .Property("_enabled", &UIButtonScale::Enabled, &UIButtonScale::SetEnabled);

  // The callbacks are the scripts' (bound in the binding layer); documents and copies keep the flags.
  ComponentRegistry::Register<UIEventListener>("UIEventListener")
      .ScriptPath("UIEventListener")
      .Field("IsPassEvent", &UIEventListener::IsPassEvent)
      .Field("IsPassDragEvent", &UIEventListener::IsPassDragEvent);

  // The text and image widgets; their operations are bound in the binding layer.
  auto empty = ComponentRegistry::Register<PellEmptyImage>("PellEmptyImage").ScriptPath("PellEmptyImage");
  // A write to color runs set_color, while raycastTarget is a plain member that the lambdas read
  // and store directly.
  empty.Property("color", [](const PellEmptyImage& g) { return g.color(); }, [](PellEmptyImage& g, torvo::Color c) { g.set_color(c); })
      .Property("raycastTarget", [](const PellEmptyImage& g) { return g.raycast_target; },
                [](PellEmptyImage& g, bool on) { g.raycast_target = on; });
  // Registered by name and script path alone: no member of MaskImage is described here.
  ComponentRegistry::Register<MaskImage>("MaskImage").ScriptPath("MaskImage");
  // layoutType is a property so that a write goes through set_layoutType; mIndex and mPanel are
  // stored straight into the members.
  ComponentRegistry::Register<OrderInLayer>("OrderInLayer")
      .ScriptPath("OrderInLayer")
      .Field("mIndex", &OrderInLayer::mIndex)
      .Field("mPanel", &OrderInLayer::mPanel)
      .Property("layoutType", &OrderInLayer::layoutType, &OrderInLayer::set_layoutType);
  ComponentRegistry::Register<UIEffectOrderInLayer>("UIEffectOrderInLayer").ScriptPath("UIEffectOrderInLayer");
  // Both values may arrive after OnCreate has run. TextAnimation reads duration for each tween it
  // starts and works out the end height again on each step of Play.
  ComponentRegistry::Register<TextAnimation>("TextAnimation")
      .ScriptPath("TextAnimation")
      .Field("duration", &TextAnimation::duration)
      .Field("doLocalMoveY", &TextAnimation::doLocalMoveY);
  // Speed scales the turn in OnDrag: with Speed 2, a drag of 10 along x gives 10 * -0.5 * 2 = -10
  // about the y axis. With Active false, OnDrag returns before both the turn and CallBack.
  ComponentRegistry::Register<SpinWithMouse>("SpinWithMouse")
      .ScriptPath("SpinWithMouse")
      .Field("Speed", &SpinWithMouse::Speed)
      .Field("Active", &SpinWithMouse::Active);
  // The two scales it swings between, 1 and 0.5 in x and y, are fixed in its code, so there is no
  // field to list.
  ComponentRegistry::Register<TweenScale>("TweenScale").ScriptPath("TweenScale");
  ComponentRegistry::Register<EmptyWallMono>("EmptyWallMono")
      .ScriptPath("EmptyWallMono")
      .Field("NavMeshRaycast", &EmptyWallMono::NavMeshRaycast)
      .Field("NavMeshEffect", &EmptyWallMono::NavMeshEffect);
  ComponentRegistry::Register<FPS>("FPS").ScriptPath("FPS");

  // The link text: a text element whose `text` write reads the links and images.
  auto link = ComponentRegistry::Register<LinkImageText>("LinkImageText").ScriptPath("LinkImageText");
  // Apart from raycastTarget, everything here is written through a setter, so a write by name does
  // the same work as a call from C++.
  link.Property("color", [](const LinkImageText& g) { return g.color(); }, [](LinkImageText& g, torvo::Color c) { g.set_color(c); })
      .Property("raycastTarget", [](const LinkImageText& g) { return g.raycast_target; },
                [](LinkImageText& g, bool on) { g.raycast_target = on; })
      .Property("fontSize", &LinkImageText::font_size, &LinkImageText::set_font_size)
      .Property("lineSpacing", &LinkImageText::line_spacing, &LinkImageText::set_line_spacing)
      .Property("alignment", &LinkImageText::alignment, &LinkImageText::set_alignment)
      .Property("horizontalOverflow", &LinkImageText::horizontal_overflow, &LinkImageText::set_horizontal_overflow)
      .Property("verticalOverflow", &LinkImageText::vertical_overflow, &LinkImageText::set_vertical_overflow)
      .Property("text", &LinkImageText::text, [](LinkImageText& t, std::string s) { t.set_text(std::move(s)); });
}

}  // namespace

// May be called repeatedly: calls after the first completed one do nothing.
void RegisterUiComponents() {
  // The initialiser of a local static runs once, even with several threads calling. The comma
  // expression drops RegisterAll's void result and yields true; if RegisterAll throws, the next
  // call tries again.
  static const bool registered = (RegisterAll(), true);
  (void)registered;
}

}  // namespace Pellwyn::UI
