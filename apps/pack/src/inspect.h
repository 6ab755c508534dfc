#pragma once
// `torvo-pack inspect`: what a bundle or a version file holds.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace torvo::pack {

struct InspectOptions {
  std::string xor_key;        // the bundle key, to read a ciphered script bundle
  std::string alternate_key;  // the alternate-package key, to read a scrambled copy
};

/// Lists a bundle's entries (name, type, size) or a version file's lines; faults throw PackError.
void Inspect(const std::filesystem::path& file, const InspectOptions& options, std::ostream& out);

}  // namespace torvo::pack
