/*
 * Tags its object as editor-only content when it starts.
 */
#include "graphics/environment/vegetation_edit.h"

#include "torvo/core/scene_object.h"

namespace Vantrel {

void VegetationEdit::OnStart() { object()->set_tag("EditorOnly"); }

}  // namespace Vantrel
