#include "torvo/assets/template_instance.h"

#include "torvo/assets/component_registry.h"

namespace torvo {

void TemplateInstance::OnCreate() {
  // A copy of an object that already holds its instance copies that tree too; build nothing more.
  if (!template_asset || !object() || !instance_.expired()) return;
  instance_ = template_asset->Instantiate(world(), object());
}

void RegisterTemplateInstance() {
  static const bool registered =
      (ComponentRegistry::Register<TemplateInstance>("TemplateInstance").Field("template", &TemplateInstance::template_asset),
       true);
  (void)registered;
}

}  // namespace torvo
