#pragma once
// `torvo-pack build`: a project in, the built-in folder and the resource-server folder out.

#include <filesystem>
#include <optional>
#include <iosfwd>

#include "project.h"

namespace torvo::pack {

struct BuildOptions {
  std::filesystem::path out;
  bool override_alternate_key = false;
  std::string alternate_key;
  /// The Ed25519 key that signs the server version files; unset: version-signing.pem beside the
  /// project file when it exists; empty: no signing.
  std::optional<std::filesystem::path> signing_key;
};

/// Writes <out>/builtin and <out>/server (each removed first when present). Progress goes to
/// `progress`; faults throw PackError.
void Build(Project project, const BuildOptions& options, std::ostream& progress);

}  // namespace torvo::pack
