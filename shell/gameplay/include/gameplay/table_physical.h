#pragma once
// TablePhysical: marks a physical object for the scripts and carries the script object behind
// it. The script object is held only while the component lives: it is let go when the component
// is destroyed, so a script object that holds its own TablePhysical (the usual case) is not kept
// alive for ever by the reference back to it. Main thread.

#include <string>

#include "torvo/core/component.h"
#include "torvo/lua/lua.h"

class TablePhysical final : public torvo::Component {
 public:
  const char* type_name() const override { return "TablePhysical"; }
  std::string Tag;
  /// The script object (any Lua value); nil once the component is destroyed.
  torvo::lua::Ref Table;

  void OnDestroy() override;
};
