// Scene documents and templates (the update window's layout among them) are JSON documents of
// object trees; they are parsed and then built into a world.
#include "fuzz_support.h"
#include "torvo/assets/template.h"
#include "torvo/core/world.h"
#include "torvo/render/render.h"
#include "ui/register_ui_components.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  // The components the game's documents name, so their fields are set from fuzzed values.
  torvo::RegisterRenderComponents();
  Pellwyn::UI::RegisterUiComponents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto type = data[0] & 1 ? torvo::AssetType::kScene : torvo::AssetType::kTemplate;
  const std::string_view json = torvo::fuzz::Text(data + 1, size - 1);
  (void)torvo::Template::IsDocument(json);
  auto parsed = torvo::Template::Parse(type, "fuzz", json);
  if (!parsed) return 0;
  const auto& document = *parsed;
  torvo::World world;
  if (type == torvo::AssetType::kScene) {
    torvo::LoadSceneDocument(world, *document);
  } else {
    (void)document->InstantiateAll(world);
  }
  world.Step();
  return 0;
}
