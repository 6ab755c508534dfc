#pragma once
// Imported models: a glTF 2.0 file (.gltf with the buffers and images it names beside it, or a
// .glb) turned into the engine's own assets. For a model "figure.gltf":
//   figure.prefab             the node tree as a template: one root named after the file holding
//                             the file's scene, an Animation on it with every clip (the first is
//                             the default clip, played automatically); a node with a skinned mesh
//                             gets a SkinnedMeshRenderer whose bones are its skin's joints, one
//                             with a plain mesh a MeshFilter and a MeshRenderer
//   figure/<mesh>.mesh        each mesh, one sub-mesh per primitive (triangles only), with bone
//                             weights and bind poses when a skin uses it
//   figure/<material>.material  shader "Torvo/Lit/Diffuse", _Color the base colour factor,
//                             _MainTex the base colour texture
//   figure/<image>.png|.jpg   each image, as stored
//   figure/<animation>.anim   each animation: translation, rotation and scale channels as
//                             Transform curves by node path (LINEAR, STEP and CUBICSPLINE); the
//                             animation's "extras" may give "frameRate", "wrapMode" (a clip wrap
//                             name) and "events" ([{"time", "function", "string", "float", "int"}])
// glTF is right-handed and ours left-handed: z is mirrored (positions, rotations, matrices) and
// every triangle's winding reversed (front faces run clockwise here); texture V is flipped (V = 0
// at the bottom).
// References between the assets are written as `prefix` + "figure/<name>", the name a lookup
// finds them by (in a bundle, the content path of the model's folder).
// Morph targets, cameras, lights and sparse accessors are not imported (a warning says so for
// what the file has). Files the model names must lie in its own folder.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "torvo/assets/asset.h"

namespace torvo::pack {

struct ImportedAsset {
  std::string path;  // relative to the model's folder, with extension ("figure/Body.mesh")
  AssetType type;
  std::string bytes;
};

struct ImportedModel {
  std::vector<ImportedAsset> assets;  // in a fixed order: the prefab, meshes, materials, images, clips
  std::vector<std::string> warnings;
};

/// Reads and converts the model at `file`. A file that is not a valid glTF 2.0 model, or one
/// whose data is out of range (an index past its accessor, an accessor past its buffer), throws
/// PackError naming the file and the fault.
ImportedModel ImportModel(const std::filesystem::path& file, const std::string& prefix);

/// `torvo-pack import`: ImportModel, then every asset written below `out` (folders made as
/// needed, each file replaced whole), warnings and one line per file to `progress`.
void ImportToFolder(const std::filesystem::path& file, const std::filesystem::path& out, const std::string& prefix,
                    std::ostream& progress);

/// True for the file names ImportModel reads (".gltf", ".glb", any letter case).
bool IsModelFile(std::string_view path);

}  // namespace torvo::pack
