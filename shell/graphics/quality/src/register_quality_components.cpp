// The quality part's components: their one description each.
#include "graphics/quality/register_quality_components.h"

#include <algorithm>

#include "graphics/quality/benchmark.h"
#include "graphics/quality/dbop.h"
#include "graphics/quality/distance_lod.h"
#include "graphics/quality/graphics_manager.h"
#include "graphics/quality/main_light.h"
#include "torvo/assets/component_registry.h"

namespace Vantrel {
namespace {

using torvo::ComponentRegistry;

// Record arrays are described as one array per record field; a write that makes the arrays
// unequal in length keeps the records it can fill and defaults the rest.
template <class Record, class V>
std::vector<V> Column(const std::vector<Record>& records, V Record::*member) {
  // Keeps record order, so element i of every column read from the same records belongs to record
  // i; records with _fps 30 and 60 give {30, 60}.
  std::vector<V> out;
  out.reserve(records.size());
  for (const Record& r : records) out.push_back(r.*member);
  return out;
}
template <class Record, class V>
void SetColumn(std::vector<Record>& records, V Record::*member, std::vector<V> values) {
  // Only ever grows, so the columns may be written in any order. With 3 records, 5 values append
  // two records whose other fields hold defaults until their own column arrives; 2 values leave
  // the third record as it was, and an empty array changes nothing.
  records.resize(std::max(records.size(), values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) records[i].*member = std::move(values[i]);
}

void RegisterAll() {
  ComponentRegistry::Register<DisableBasedOnGraphicsQuality>("DisableBasedOnGraphicsQuality")
      .ScriptPath("Vantrel.DisableBasedOnGraphicsQuality")
      .Field("_graphicsDetailsLevel", &DisableBasedOnGraphicsQuality::_graphicsDetailsLevel);

  using Result = Benchmark::Result;
  // Both properties are views of the one _results vector: element i of each array belongs to the
  // same Result.
  ComponentRegistry::Register<Benchmark>("Benchmark")
      .ScriptPath("Vantrel.Benchmark")
      .Property(
          "_resultFps", [](const Benchmark& b) { return Column(b._results, &Result::_fps); },
          [](Benchmark& b, std::vector<float> v) { SetColumn(b._results, &Result::_fps, std::move(v)); })
      .Property(
          "_resultQualityLevels", [](const Benchmark& b) { return Column(b._results, &Result::_qualityLevel); },
          [](Benchmark& b, std::vector<int> v) { SetColumn(b._results, &Result::_qualityLevel, std::move(v)); });

  ComponentRegistry::Register<GraphicsManager>("GraphicsManager").ScriptPath("GraphicsManager");

  // Bound through the setter, not the field, so that writing the light also publishes its
  // direction to the shaders.
  ComponentRegistry::Register<MainLight>("MainLight")
      .ScriptPath("MainLight")
      .Property("mainLight", &MainLight::MainLightRef, &MainLight::SetMainLight);

  using Info = TemplateLightmapData::RendererInfo;
  // Three parallel arrays over m_RendererInfo. OnCreate copies the records to the renderers, so
  // values written after it has run reach no renderer until it runs again. A record that only a
  // longer index or offset array created has an empty renderer, and OnCreate skips it.
  ComponentRegistry::Register<TemplateLightmapData>("TemplateLightmapData")
      .ScriptPath("TemplateLightmapData")
      .Property(
          "renderers", [](const TemplateLightmapData& t) { return Column(t.m_RendererInfo, &Info::renderer); },
          [](TemplateLightmapData& t, std::vector<std::weak_ptr<torvo::Renderer>> v) {
            SetColumn(t.m_RendererInfo, &Info::renderer, std::move(v));
          })
      .Property(
          "lightmapIndices", [](const TemplateLightmapData& t) { return Column(t.m_RendererInfo, &Info::lightmapIndex); },
          [](TemplateLightmapData& t, std::vector<int> v) {
            SetColumn(t.m_RendererInfo, &Info::lightmapIndex, std::move(v));
          })
      .Property(
          "lightmapOffsetScales",
          [](const TemplateLightmapData& t) { return Column(t.m_RendererInfo, &Info::lightmapOffsetScale); },
          [](TemplateLightmapData& t, std::vector<torvo::Vec4> v) {
            SetColumn(t.m_RendererInfo, &Info::lightmapOffsetScale, std::move(v));
          });
}

}  // namespace

// The static's initializer runs on the first call only, so repeated calls register nothing twice.
// The comma expression runs RegisterAll first, then the distance culling components, and yields
// true as the value to store.
void RegisterQualityComponents() {
  static const bool registered = (RegisterAll(), RegisterDistanceCullingComponents(), true);
  (void)registered;
}

}  // namespace Vantrel
