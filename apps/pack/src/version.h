#pragma once
// One resource version of a project assembled in memory: its bundles, the manifest bundle and
// the two script bundles, each in its ordinary form (as the resource server holds it).

#include <string>
#include <vector>

#include "crypto.h"
#include "project.h"

namespace torvo::pack {

// One resource file of a version, in its ordinary form (as the resource server holds it).
struct ResourceFile {
  std::string logical;
  Bytes bytes;
  std::size_t assets = 0;
  enum class Kind { kBundle, kManifest, kScript } kind = Kind::kBundle;
};

struct VersionOutput {
  int version = 0;
  std::vector<ResourceFile> files;
  /// What was made on the way (baked navigation meshes), for the progress lines.
  std::vector<std::string> notes;
};

/// Assembles version `index` of the project; notes for the user are appended to `warnings`.
/// Faults throw PackError. Files come in a fixed order: the manifest, the configuration and the
/// script bundle, then the bundles in project order.
VersionOutput BuildVersion(const Project& project, std::size_t index, std::vector<std::string>* warnings);

}  // namespace torvo::pack
