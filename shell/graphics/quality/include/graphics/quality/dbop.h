#pragma once
// Scene objects that exist only at higher detail: a DisableBasedOnGraphicsQuality component on
// the object, and the DBOPMgr registry that re-applies their rule after every detail change.
// Main thread only.

#include <memory>
#include <vector>

#include "graphics/quality/graphics_setup.h"
#include "torvo/core/component.h"
#include "torvo/core/handle.h"

namespace Vantrel {

/// Its scene object is active exactly while GraphicsDetails::QualityLevel() is at or above
/// _graphicsDetailsLevel. Registers itself when created (its object first active) if enabled;
/// unregisters when destroyed. Described in register_quality_components.cpp.
class DisableBasedOnGraphicsQuality final : public torvo::Component {
 public:
  const char* type_name() const override { return "DisableBasedOnGraphicsQuality"; }
  std::shared_ptr<torvo::Component> Clone() const override { return torvo::CloneComponent(*this); }

  /// The lowest detail level at which the object is active.
  GraphicsDetails::Quality _graphicsDetailsLevel = GraphicsDetails::Quality::Medium;

  void OnCreate() override;
  void OnDestroy() override;
};

class DBOPMgr {
 public:
  /// The process-wide registry (an entry of ShellServices), made on first use.
  static DBOPMgr& Instance();

  /// Applies the rule at once and appends; a component already listed is left alone.
  void RegisterDBOP(const std::shared_ptr<DisableBasedOnGraphicsQuality>& dbop);
  /// Removes it if listed; otherwise nothing.
  void UnregisterDBOP(const DisableBasedOnGraphicsQuality* dbop);
  /// Sets the component's object active exactly when the detail level is at or above the
  /// component's; an object already right is left alone.
  void HandleDBOP(DisableBasedOnGraphicsQuality& dbop);
  /// HandleDBOP on every listed component in list order. An object it activates may create and
  /// register further components (they had the rule applied on registering) or destroy some
  /// (skipped): the pass walks the list as it was when it started.
  void OnGraphicsDetailsChanged();

  /// The listed components still alive, in list order.
  std::vector<std::shared_ptr<DisableBasedOnGraphicsQuality>> Registered() const;

 private:
  // Handles: a destroyed object's component reads as null instead of dangling.
  std::vector<torvo::Handle<DisableBasedOnGraphicsQuality>> _dbops;
};

}  // namespace Vantrel
