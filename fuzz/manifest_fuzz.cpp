// The bundle manifest lists every bundle of a build with its dependencies.
#include "fuzz_support.h"
#include "torvo/assets/bundle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  torvo::fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = torvo::BundleManifest::Parse("AssetBundleManifest", torvo::fuzz::Bytes(data, size)).value_or(nullptr);
  if (!manifest) return 0;
  for (const std::string& name : manifest->GetAllAssetBundles()) {
    (void)manifest->GetDirectDependencies(name);
    (void)manifest->GetAllDependencies(name);
  }
  // What the manifest writes, it must read back the same.
  const std::string json = manifest->ToJson();
  auto again = torvo::BundleManifest::Parse(
      "AssetBundleManifest", {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
  if (!again || (*again)->ToJson() != json) torvo::fuzz::Fail("a manifest does not read back what it wrote");
  return 0;
}
