#pragma once
// A template placed in a scene: the component builds one instance of its template as a child of
// its object when it is created (once), so a scene document names a model's tree by its asset
// instead of spelling the tree out. Main thread only.

#include <memory>

#include "torvo/assets/template.h"
#include "torvo/core/component.h"

namespace torvo {

class TemplateInstance final : public Component {
 public:
  const char* type_name() const override { return "TemplateInstance"; }
  std::shared_ptr<Component> Clone() const override { return CloneComponent(*this); }

  /// Built under the object at creation; null builds nothing.
  std::shared_ptr<Template> template_asset;
  /// The built tree's root, or null before creation, without a template, or once destroyed.
  std::shared_ptr<SceneObject> instance() const { return instance_.lock(); }

  void OnCreate() override;

 private:
  std::weak_ptr<SceneObject> instance_;
};

/// Registers "TemplateInstance" (its field "template") with the component registry. Idempotent;
/// main thread.
void RegisterTemplateInstance();

}  // namespace torvo
