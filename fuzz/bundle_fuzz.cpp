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
  auto bundle = torvo::AssetBundle::OpenBytes(std::vector<std::uint8_t>(data, data + size)).value_or(nullptr);
  if (!bundle) return 0;
  for (const torvo::BundleEntry& entry : bundle->entries()) bundle->ReadEntry(entry).IgnoreError();
  for (const std::string& name : bundle->GetAllAssetNames()) bundle->LoadAsset(name).IgnoreError();
  for (const auto& asset : bundle->LoadAllAssets().assets) {
    if (auto* text = dynamic_cast<torvo::TextAsset*>(asset.get())) (void)text->bytes();
  }
  bundle->Unload(true);
  return 0;
}
