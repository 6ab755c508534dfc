// Bundles are downloaded from the resource server and read back from the persistent folder:
// open them, then load every asset in every way a caller can.
#include <vector>

#include "fuzz_support.h"
#include "torvo/assets/bundle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  torvo::RegisterManifestDecoder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto bundle = torvo::AssetBundle::OpenBytes(std::vector<std::uint8_t>(data, data + size), &error);
  if (!bundle) return 0;
  std::vector<std::uint8_t> bytes;
  for (const torvo::BundleEntry& entry : bundle->entries()) (void)bundle->ReadEntry(entry, &bytes, &error);
  for (const std::string& name : bundle->GetAllAssetNames()) (void)bundle->LoadAsset(name, &error);
  for (const auto& asset : bundle->LoadAllAssets(&error)) {
    if (auto* text = dynamic_cast<torvo::TextAsset*>(asset.get())) (void)text->bytes();
  }
  bundle->Unload(true);
  return 0;
}
