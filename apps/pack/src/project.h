#pragma once
// The content project: what torvo-pack reads (README.md in this folder describes the format).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "torvo/assets/asset.h"
#include "torvo/core/package_settings.h"

namespace torvo::pack {

struct BundleDef {
  std::string name;                       // lower-case logical path
  std::vector<std::string> patterns;      // globs relative to the content folder
  std::vector<std::string> dependencies;  // declared, bundle names
  bool lz4 = false;
  int line = 0;
};

struct VersionDef {
  int version = 0;
  std::string overlay;              // folder laid over the project folder, or empty
  std::vector<std::string> remove;  // globs over project-relative paths
  std::optional<std::vector<BundleDef>> bundles;
  std::optional<std::vector<std::string>> local;
  int line = 0;
};

struct Project {
  std::filesystem::path file;
  std::filesystem::path dir;
  // Folders relative to the project folder ('/' separated); empty when the project has none.
  std::vector<std::string> content;  // content folders; an asset's path is relative to its folder
  std::string lua;
  std::string config;
  std::string builtin;
  std::string resources;
  std::vector<BundleDef> bundles;
  std::map<std::string, AssetType> types;  // extension with dot, lower case
  std::vector<std::string> local;          // globs over logical names
  std::string alternate_key;
  std::vector<std::string> alternate_files;  // globs over bundle names
  PackageSettings settings;                  // sections "build" and "config"
  std::vector<VersionDef> versions;         // the first is the built-in one
  std::vector<std::string> warnings;
};

/// Reads and checks a project file; faults throw PackError naming the file and line.
Project LoadProject(const std::filesystem::path& file);

/// The files of a version, by project-relative path: the project's folders, then each
/// version's overlay and removals up to and including `version_index`.
std::map<std::string, std::filesystem::path> FilesOf(const Project& project, std::size_t version_index);

/// Bundles in force for a version: the project's, with each later version's "bundles" replacing
/// those of the same name and adding the others.
std::vector<BundleDef> BundlesOf(const Project& project, std::size_t version_index);
/// The Local patterns in force for a version (a later version's "local" replaces the list).
const std::vector<std::string>& LocalOf(const Project& project, std::size_t version_index);

}  // namespace torvo::pack
