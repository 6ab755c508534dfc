/*
 * Exposes the quality settings to Lua scripts, together with distance culling, the benchmark, the
 * shader cache and the main light. Each quality holder has its own level enumeration, so a shared
 * template binds the name table and an integer property for it, and a second binder on the same
 * path adds whatever else that holder offers. Component types are registered and bound first, and
 * the stored level is pushed only after every binding is in place.
 */
#include "bindings/bind_quality.h"

#include <stdexcept>


#include "graphics/quality/benchmark.h"
#include "graphics/quality/dbop.h"
#include "graphics/quality/distance_lod.h"
#include "graphics/quality/feature_quality.h"
#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/graphics_optimizer.h"
#include "graphics/quality/graphics_setup.h"
#include "graphics/quality/main_light.h"
#include "graphics/quality/register_quality_components.h"
#include "graphics/quality/shader_cache.h"
#include "torvo/assets/bundle.h"

namespace Vantrel {
namespace {

using torvo::lua::ClassBinder;

// Levels cross the boundary as integers, like the enumerations' tables.
template <class Holder>
void BindLevel(torvo::lua::State& s, const char* path,
               std::initializer_list<std::pair<const char*, lua_Integer>> values) {
  using Q = decltype(Holder::QualityLevel());
  // Q is deduced from the getter, so each holder's integers are cast to its own enumeration. For
  // GraphicsDetails, a script assigning 2 reaches SetQualityLevel as the value its table calls
  // Medium. The cast checks no range, so callers keep to the values in the table.
  ClassBinder<Holder>(s, path)
      .Enum("Quality", values)
      .StaticProperty(
          "QualityLevel", [] { return static_cast<int>(Holder::QualityLevel()); },
          [](int v) { Holder::SetQualityLevel(static_cast<Q>(v)); });
}

}  // namespace

void BindQuality(torvo::lua::State& s) {
  RegisterQualityComponents();
  torvo::lua::BindComponents(s);

  // One component or an array of them.
  ClassBinder<DistanceCuller>(s, "DistanceCuller")
      .Function("AddLOD", [](DistanceCuller& c, const std::shared_ptr<DistanceLOD>& lod) { c.AddLOD(lod); })
      .Function("AddLOD", [](DistanceCuller& c, const std::vector<std::shared_ptr<DistanceLOD>>& lods) { c.AddLOD(lods); })
      .Function("AddLODGroups",
                [](DistanceCuller& c, const std::shared_ptr<DistanceLODGroup>& group) { c.AddLODGroups(group); })
      .Function("AddLODGroups", [](DistanceCuller& c, const std::vector<std::shared_ptr<DistanceLODGroup>>& groups) {
        c.AddLODGroups(groups);
      });

  // QualityLevel is passed through here with the getter and setter's own types, without the
  // integer casts BindLevel applies to the other holders.
  ClassBinder<GraphicsSetup>(s, "Vantrel.GraphicsSetup")
      .StaticProperty("MaxQualityLevelCount", [] { return GraphicsSetup::MaxQualityLevelCount; })
      .StaticProperty("QualityLevel", &GraphicsSetup::QualityLevel, &GraphicsSetup::SetQualityLevel)
      .StaticProperty("View3D", &GraphicsSetup::View3D, &GraphicsSetup::SetView3D);
  // The same number means different things to different holders: 2 is Medium here but High for
  // ShaderQuality, and 3 is High here but Highest for PostEffectsQuality. A level must not be
  // copied from one holder to another by number.
  BindLevel<GraphicsDetails>(s, "Vantrel.GraphicsDetails", {{"Lowest", 0}, {"Low", 1}, {"Medium", 2}, {"High", 3}});
  // Continues the class that BindLevel has just opened at this path, adding to its level property
  // instead of replacing it.
  ClassBinder<GraphicsDetails>(s, "Vantrel.GraphicsDetails")
      .StaticFunction("OnChangeQualityLevel", &GraphicsDetails::OnChangeQualityLevel)
      .StaticProperty("CurrentCamera", &GraphicsDetails::CurrentCamera,
                      [](std::shared_ptr<torvo::Camera> c) { GraphicsDetails::SetCurrentCamera(c); });
  BindLevel<ShaderQuality>(s, "Vantrel.ShaderQuality", {{"Low", 0}, {"Medium", 1}, {"High", 2}});
  ClassBinder<ShaderQuality>(s, "Vantrel.ShaderQuality")
      .StaticFunction("EnableShaderKeyword", [](std::string k) { ShaderQuality::EnableShaderKeyword(k); })
      .StaticFunction("DisableShaderKeyword", [](std::string k) { ShaderQuality::DisableShaderKeyword(k); });
  BindLevel<PostEffectsQuality>(s, "Vantrel.PostEffectsQuality",
                                {{"Low", 0}, {"Medium", 1}, {"High", 2}, {"Highest", 3}});
  ClassBinder<PostEffectsQuality>(s, "Vantrel.PostEffectsQuality")
      .StaticFunction("OnChangeQualityLevel", &PostEffectsQuality::OnChangeQualityLevel);
  BindLevel<VegetationQuality>(s, "Vantrel.VegetationQuality", {{"Low", 0}, {"High", 1}});
  // Not the WaterQuality under Vantrel.Water, which the environment bindings expose with water
  // registration; this one carries only the level.
  BindLevel<WaterQuality>(s, "Vantrel.WaterQuality", {{"Low", 0}, {"High", 1}});

  // Instance passes the address of the one manager. Unregistering takes the raw address, which is
  // enough to identify an entry.
  ClassBinder<DBOPMgr>(s, "Vantrel.DBOPMgr")
      .StaticProperty("Instance", [] { return &DBOPMgr::Instance(); })
      .Function("RegisterDBOP", &DBOPMgr::RegisterDBOP)
      .Function("UnregisterDBOP",
                [](DBOPMgr& m, std::shared_ptr<DisableBasedOnGraphicsQuality> d) { m.UnregisterDBOP(d.get()); })
      .Function("HandleDBOP",
                [](DBOPMgr& m, std::shared_ptr<DisableBasedOnGraphicsQuality> d) {
                  // HandleDBOP takes a reference, so a null component is skipped here before it is
                  // dereferenced.
                  if (!torvo::IsNull(d)) m.HandleDBOP(*d);
                })
      .Function("OnGraphicsDetailsChanged", &DBOPMgr::OnGraphicsDetailsChanged);

  // OnEndTest reads and writes different types: a script assigns a function taking one integer,
  // but reading gives only a boolean saying whether one is set. Assigning replaces the previous
  // function, so there is one listener at a time. StartTest only creates the task; StartTask on
  // the same object is what sets it going.
  ClassBinder<Benchmark>(s, "Vantrel.Benchmark")
      .StaticProperty("Percent", &Benchmark::Percent)
      .StaticProperty(
          "OnEndTest", [] { return static_cast<bool>(Benchmark::OnEndTest()); },
          [](std::function<void(int)> fn) { Benchmark::OnEndTest() = std::move(fn); })
      .Function("StartTest", [](Benchmark& b, float wait) { b.StartTask(b.StartTest(wait)); })
      .Function("OutputResult", &Benchmark::OutputResult);

  ClassBinder<ShaderCache>(s, "Vantrel.ShaderCache")
      // Bundles and shaders reach the scripts as engine objects (as the bundle loader hands them).
      .StaticFunction("Add",
                      [](std::shared_ptr<torvo::Object> o) {
                        // The object's runtime type picks the overload. A null object fails both
                        // casts and so ends in the exception, like an object of any other type.
                        if (auto bundle = std::dynamic_pointer_cast<torvo::AssetBundle>(o)) ShaderCache::Add(bundle);
                        else if (auto shader = std::dynamic_pointer_cast<torvo::Shader>(o)) ShaderCache::Add(shader);
                        else throw std::invalid_argument("ShaderCache.Add: an asset bundle or a shader expected");
                      })
      .StaticFunction("Find", [](std::string name) { return std::shared_ptr<torvo::Asset>(ShaderCache::Find(name)); })
      .StaticFunction("Clear", &ShaderCache::Clear);

  // The grass operation of this class is bound with the environment, at the same path.
  ClassBinder<GraphicsOptimizer>(s, "Vantrel.GraphicsOptimizer")
      .StaticFunction("StaticBatchingCombine", &GraphicsOptimizer::StaticBatchingCombine)
      .StaticFunction("AddLODs", &GraphicsOptimizer::AddLODs)
      .StaticFunction("PreloadAllShaders", &GraphicsOptimizer::PreloadAllShaders);

  ClassBinder<GraphicsManager>(s, "GraphicsManager")
      .StaticProperty("Instance", &GraphicsManager::Instance)
      .StaticFunction("Init", &GraphicsManager::Init)
      .StaticProperty("RolePosition", &GraphicsManager::RolePosition,
                      [](torvo::Vec3 p) { GraphicsManager::SetRolePosition(p); })
      .StaticProperty("IsSwimming", &GraphicsManager::IsSwimming, &GraphicsManager::SetIsSwimming);

  ClassBinder<MainLight>(s, "MainLight").Function("Publish", &MainLight::Publish);

  // Kept last, so the component types are registered and the level properties are bound by the
  // time the stored level is applied.
  GraphicsSetup::PushStoredLevel();
}

}  // namespace Vantrel
