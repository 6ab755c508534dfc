#pragma once
// Sorting-order keepers for mesh and particle effects placed in the UI: the renderers under the
// object get a sorting order that puts them in front of or behind a canvas, which camera
// canvases share with transparent renderers when they are drawn.
//
// OrderInLayer keeps a fixed order (Depth: mIndex) or one relative to its panel (Above: the
// panel's order + 1, Below: - 1). UIEffectOrderInLayer follows the canvas at the root of its
// hierarchy every frame, one order in front of it. Both take the renderers under their object
// when they are created. Main thread.

#include <memory>
#include <vector>

#include "torvo/core/component.h"
#include "torvo/core/handle.h"
#include "torvo/render/renderer.h"
#include "torvo/ui/canvas.h"

class OrderInLayer final : public torvo::Component {
 public:
  enum class LayoutType : int { Depth = 0, Above = 1, Below = 2 };

  const char* type_name() const override { return "OrderInLayer"; }
  void OnCreate() override;
  /// Applies the layout before the first frame.
  void OnStart() override { ApplyLayout(); }

  /// The sorting order last applied (or the fixed order for Depth).
  int mIndex = 0;
  /// The canvas Above and Below are relative to; null: mIndex is used.
  std::shared_ptr<torvo::Canvas> mPanel;

  LayoutType layoutType() const { return mLayoutType; }
  /// Re-applies the layout.
  void set_layoutType(LayoutType type);
  /// In play mode every renderer gets mIndex + value (mIndex unchanged); outside play mode only
  /// mIndex grows by value.
  void SetIndex(int value);
  /// The panel's sorting order became `value`: the renderers follow it by the layout type.
  void OnPanelChange(int value);

  /// The renderers taken at creation (destroyed ones read as null).
  const std::vector<torvo::Handle<torvo::Renderer>>& renders() const { return _renders; }

 private:
  void ApplyLayout();
  void Apply(int order);

  LayoutType mLayoutType = LayoutType::Depth;
  std::vector<torvo::Handle<torvo::Renderer>> _renders;
};

class UIEffectOrderInLayer final : public torvo::Component {
 public:
  const char* type_name() const override { return "UIEffectOrderInLayer"; }
  /// Takes the root's canvas and the renderers; they get the canvas's order.
  void OnCreate() override;
  /// The renderers get the canvas's order + 1. Without a canvas on the root (none yet, or
  /// destroyed) the renderers keep their order; the root is asked again each frame.
  void OnLateUpdate() override;

  /// The order last given to the renderers.
  int sortingOrder() const { return _sortingOrder; }
  std::shared_ptr<torvo::Canvas> panel() const { return _mPanel.Get(); }

 private:
  /// Nothing when `order` equals _sortingOrder (0 at first).
  void SetOrder(int order);
  bool FindPanel();

  torvo::Handle<torvo::Canvas> _mPanel;
  std::vector<torvo::Handle<torvo::Renderer>> _renders;
  int _sortingOrder = 0;
};
