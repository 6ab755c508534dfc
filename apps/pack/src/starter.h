#pragma once
// torvo-pack init: a new game's project that packs and runs as it is (the files under
// apps/pack/starter, built into the tool), with keys of its own.

#include <filesystem>
#include <ostream>
#include <span>
#include <vector>

namespace torvo::pack {

struct StarterFile {
  const char* path;  // relative, '/' separated
  std::span<const unsigned char> bytes;
};

/// The starter project's files (generated at build time).
std::vector<StarterFile> StarterFiles();

/// Writes the starter project into `dir`, which must be missing or empty (PackError otherwise:
/// nothing of a user's is overwritten): the files, a random BundleKey, AuthCodePrefix, PutKey and
/// GetKey in project.json, and a new signing key. Names each file on `progress`.
void InitProject(const std::filesystem::path& dir, std::ostream& progress);

}  // namespace torvo::pack
