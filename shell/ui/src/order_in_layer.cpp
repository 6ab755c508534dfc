/*
 * Sets the sorting order of the renderers beneath an object so that they draw in front of or
 * behind a UI panel. OrderInLayer applies an order when its setters or OnPanelChange are called,
 * while UIEffectOrderInLayer follows the root object's canvas in every late update. Both collect
 * their renderers once, in OnCreate, so renderers added later are not reached.
 */
#include "ui/order_in_layer.h"

#include "torvo/core/scene_object.h"
#include "torvo/core/world.h"

namespace {

std::vector<torvo::Handle<torvo::Renderer>> RenderersUnder(const torvo::SceneObject& o) {
  std::vector<torvo::Handle<torvo::Renderer>> out;
  for (const auto& r : o.GetComponentsInChildren<torvo::Renderer>(true)) out.emplace_back(r);
  return out;
}

// Renderers destroyed since they were collected are skipped through their handles.
void SetAll(const std::vector<torvo::Handle<torvo::Renderer>>& renders, int order) {
  for (const auto& h : renders)
    if (auto r = h.Get()) r->sorting_order = order;
}

}  // namespace

// --- OrderInLayer --------------------------------------------------------------------------------

void OrderInLayer::OnCreate() { _renders = RenderersUnder(*object()); }

void OrderInLayer::set_layoutType(LayoutType type) {
  mLayoutType = type;
  ApplyLayout();
}

// With the panel at 5, Above gives 6 and Below gives 4. Depth, or a missing panel, falls back to
// mIndex, which Apply overwrites: going from Above to Depth keeps the 6.
void OrderInLayer::ApplyLayout() {
  const bool relative = mLayoutType == LayoutType::Above || mLayoutType == LayoutType::Below;
  if (relative && !torvo::IsNull(mPanel)) {
    const int panel = mPanel->sorting_order;
    Apply(mLayoutType == LayoutType::Above ? panel + 1 : panel - 1);
  } else {
    Apply(mIndex);
  }
}

void OrderInLayer::Apply(int order) {
  mIndex = order;
  SetAll(_renders, order);
}

// While playing, the value is an offset that is not stored: with mIndex 5, SetIndex(2) gives 7
// however often it is called. Otherwise it adds up in mIndex, 5 to 7 to 9, and leaves the
// renderers alone.
void OrderInLayer::SetIndex(int value) {
  if (world().application().is_playing())
    SetAll(_renders, mIndex + value);
  else
    mIndex += value;
}

// Works from the order passed in and does not read mPanel.
void OrderInLayer::OnPanelChange(int value) {
  switch (mLayoutType) {
    case LayoutType::Below: Apply(value - 1); break;
    case LayoutType::Above: Apply(value + 1); break;
    case LayoutType::Depth: Apply(value); break;
  }
}

// --- UIEffectOrderInLayer ------------------------------------------------------------------------

bool UIEffectOrderInLayer::FindPanel() {
  // A canvas already found is reused; until then the search is repeated on each call. The root
  // object itself has to carry the canvas.
  if (_mPanel) return true;
  _mPanel = object()->transform().root().object().GetComponent<torvo::Canvas>();
  return static_cast<bool>(_mPanel);
}

void UIEffectOrderInLayer::OnCreate() {
  _renders = RenderersUnder(*object());
  if (FindPanel()) SetOrder(_mPanel.Get()->sorting_order);
}

void UIEffectOrderInLayer::OnLateUpdate() {
  if (!FindPanel()) return;
  SetOrder(_mPanel.Get()->sorting_order + 1);
}

void UIEffectOrderInLayer::SetOrder(int order) {
  // Saves walking the renderers each frame while the canvas order stands still.
  if (order == _sortingOrder) return;
  _sortingOrder = order;
  SetAll(_renders, order);
}
