// glTF 2.0 files into the engine's assets (model_import.h has the mapping).
//
// Sections: reading the file · accessors · names · meshes · materials and images · clips ·
// the node tree.
#include "model_import.h"

// Before any glm header: the matrix decomposition lives among glm's extensions.
#define GLM_ENABLE_EXPERIMENTAL

#include <tiny_gltf.h>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "json_tree.h"
#include "torvo/anim/animation_clip.h"
#include "torvo/core/math.h"
#include "torvo/core/strings.h"
#include "torvo/files/files.h"

namespace torvo::pack {
namespace {

// --- reading the file ----------------------------------------------------------------------------

// Files a model names are read only from its own folder: a model from elsewhere must not make
// the packer copy any other file of the machine into a bundle.
struct Confined {
  // Absolute and normalised by Load, because Inside compares it with other paths segment by
  // segment and never asks the file system.
  std::filesystem::path folder;
};

bool Inside(const std::string& path, void* user) {
  const auto& folder = static_cast<Confined*>(user)->folder;
  const auto rel = std::filesystem::path(path).lexically_normal().lexically_relative(folder);
  return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}
// A file outside "exists", so that the read below refuses it by name instead of a silent miss.
bool ConfinedExists(const std::string& path, void* user) {
  // The overload with an error code reports false on a file system error instead of throwing
  // through the glTF reader.
  std::error_code ec;
  return !Inside(path, user) || std::filesystem::is_regular_file(path, ec);
}
// Returns the path unchanged, so a "~" or a variable name in a model's URI stays an ordinary part
// of the file name.
std::string NoExpansion(const std::string& path, void*) { return path; }
bool ConfinedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  // Checked again at the read itself, because ConfinedExists deliberately answers true for a path
  // outside; this is where such a path gets its message.
  if (!Inside(path, user)) {
    *err = "\"" + path + "\" lies outside the model's folder";
    return false;
  }
  return tinygltf::ReadWholeFile(out, err, path, nullptr);
}
// The reader's callback table has a slot for writing. Importing needs no writes, so the slot is
// filled with a function that fails.
bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  *err = "writing is not allowed";
  return false;
}
// Images are kept as stored (PNG or JPEG bytes): the engine decodes them itself.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void*) {
  // The copy is needed because `bytes` belongs to the reader. `as_is` marks the image as still
  // encoded; Images() later writes these same bytes out as the texture asset.
  image->image.assign(bytes, bytes + size);
  image->as_is = true;
  return true;
}

// Built byte by byte, so it works at any address and on any host byte order. The casts come before
// the shifts because a byte of 128 or more shifted by 24 would not fit a signed int. The bytes 02
// 01 00 00 give 258.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// The binary container checked whole before the reader sees it: the reader takes a BIN chunk's
// length without its 8-byte header into account and would read past the end of the file, and it
// takes any version number. Empty when the layout is sound, else what is wrong.
std::string GlbFault(const files::Bytes& bytes) {
  const std::uint64_t size = bytes.size();
  // 20 is the 12-byte file header plus the 8-byte header of the first chunk. The reads at offsets
  // 4 to 19 and the subtraction of 20 below rely on this check.
  if (size < 20) return "a binary glTF needs a 12-byte header and a JSON chunk, the file has " + std::to_string(size) + " bytes";
  if (std::memcmp(bytes.data(), "glTF", 4) != 0) return "no binary glTF: the file does not start with \"glTF\"";
  if (const std::uint32_t version = Le32(&bytes[4]); version != 2)
    return "binary glTF version " + std::to_string(version) + " (2 is read)";
  if (const std::uint64_t length = Le32(&bytes[8]); length != size)
    return "the header gives a length of " + std::to_string(length) + " bytes, the file has " + std::to_string(size);
  // Held in 64 bits, so that 20 + json cannot wrap even for a length near the 32-bit limit.
  const std::uint64_t json = Le32(&bytes[12]);
  if (std::memcmp(&bytes[16], "JSON", 4) != 0) return "the first chunk is not the JSON chunk";
  if (json == 0 || json > size - 20) return "the JSON chunk's " + std::to_string(json) + " bytes run past the end of the file";
  const std::uint64_t bin_at = 20 + json;
  // A file that ends with its JSON chunk is complete, since the BIN chunk is optional.
  if (bin_at == size) return {};
  if (size - bin_at < 8) return "a chunk header is cut off after the JSON chunk";
  const std::uint64_t bin = Le32(&bytes[bin_at]);
  // Compared as four bytes, because the chunk type ends in a zero byte that a string comparison
  // would stop at.
  if (std::memcmp(&bytes[bin_at + 4], "BIN\0", 4) != 0) return "the chunk after the JSON chunk is not the BIN chunk";
  // What is left after both headers bounds the chunk. In a 100-byte file with 60 bytes of JSON,
  // the BIN header starts at 80, so at most 100 - 80 - 8 = 12 bytes may follow.
  if (bin > size - bin_at - 8) return "the BIN chunk's " + std::to_string(bin) + " bytes run past the end of the file";
  return {};
}

tinygltf::Model Load(const std::filesystem::path& file, std::vector<std::string>* warnings) {
  // The loader keeps only a pointer to this object as its user data, so it must outlive every load
  // call below.
  Confined confined{std::filesystem::absolute(file).parent_path().lexically_normal()};
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks({&ConfinedExists, &NoExpansion, &ConfinedRead, &RefuseWrite, &confined});
  loader.SetImageLoader(&KeepImageBytes, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  // Absolute, so that the files named by the model are looked up under absolute paths as well;
  // Inside would refuse relative ones.
  const std::string path = std::filesystem::absolute(file).lexically_normal().string();
  // The extension alone picks the format, in any letter case; whatever is not .glb is read as glTF
  // text.
  const bool binary = AsciiLower(file.extension().string()) == ".glb";
  bool ok = false;
  if (binary) {
    auto bytes = files::ReadAll(path);
    if (!bytes.ok()) throw PackError(file.string() + ": not a glTF 2.0 model: " + bytes.status().ToString());
    // The reader takes the size as an unsigned int, and the cast below would cut a larger one
    // short.
    if (bytes->size() > std::numeric_limits<std::uint32_t>::max())
      throw PackError(file.string() + ": not a glTF 2.0 model: a binary glTF is at most 4 GiB");
    if (const std::string fault = GlbFault(*bytes); !fault.empty())
      throw PackError(file.string() + ": not a glTF 2.0 model: " + fault);
    // Nothing in memory says where the model came from, so its folder is passed along for
    // resolving the URIs of external buffers and images.
    ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes->data(), static_cast<unsigned int>(bytes->size()),
                                     confined.folder.string());
  } else {
    ok = loader.LoadASCIIFromFile(&model, &err, &warn, path);
  }
  if (!warn.empty()) warnings->push_back(file.string() + ": " + warn);
  if (!ok) throw PackError(file.string() + ": not a glTF 2.0 model: " + (err.empty() ? "unreadable" : err));
  return model;
}

// --- accessors -------------------------------------------------------------------------------------

class Accessors {
 public:
  // Keeps a reference, not a copy: the model must stay where it is for as long as this object or a
  // View from it is used.
  Accessors(const tinygltf::Model& model, std::string file) : model_(model), file_(std::move(file)) {}

  // A window into one of the model's buffers, which it does not own. With `count` 0, `data` may be
  // null and `stride` 0, so elements may be read only below `count`.
  struct View {
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    int component_type = 0;
    int components = 0;
    bool normalized = false;
  };

  /// The accessor's elements, checked to lie inside their buffer.
  View Get(int index, const std::string& what) const {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size()) Fail(what + ": no accessor " + std::to_string(index));
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(index)];
    if (a.sparse.isSparse) Fail(what + ": sparse accessors are not supported");
    View v;
    v.count = a.count;
    v.component_type = a.componentType;
    // The library answers -1 for a type or component type it does not know; both results are
    // checked before they are multiplied into an element size.
    v.components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    v.normalized = a.normalized;
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    if (v.components <= 0 || size <= 0) Fail(what + ": accessor " + std::to_string(index) + " has an unknown type");
    // An empty accessor needs no buffer view, so it returns before the view is looked up.
    if (v.count == 0) return v;
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= model_.bufferViews.size())
      Fail(what + ": accessor " + std::to_string(index) + " has no buffer view");
    const tinygltf::BufferView& bv = model_.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= model_.buffers.size())
      Fail(what + ": buffer view " + std::to_string(a.bufferView) + " has no buffer");
    const auto& buffer = model_.buffers[static_cast<std::size_t>(bv.buffer)].data;
    const std::size_t element = static_cast<std::size_t>(size) * static_cast<std::size_t>(v.components);
    // A stride of 0 in the file means tightly packed: three floats then follow each other every 12
    // bytes. Since the element size is above 0 here, the stride is too, and the division below is
    // defined.
    v.stride = bv.byteStride ? bv.byteStride : element;
    // Used only once `fits` has held; until then the sum may have wrapped. As an example of the
    // check, a view of 80 bytes with accessor offset 12, 12-byte elements and stride 24 allows (80
    // - 12 - 12) / 24 = 2 steps after the first element, so 3 elements: they start at 12, 36 and
    // 60, and the last one ends at 72.
    const std::size_t start = bv.byteOffset + a.byteOffset;
    // Overflow-safe: each term is checked against the view before the next is added.
    const bool fits = bv.byteOffset <= buffer.size() && bv.byteLength <= buffer.size() - bv.byteOffset &&
                      a.byteOffset <= bv.byteLength && element <= bv.byteLength - a.byteOffset &&
                      (v.count - 1) <= (bv.byteLength - a.byteOffset - element) / v.stride;
    if (!fits || v.stride < element) Fail(what + ": accessor " + std::to_string(index) + " runs past its buffer");
    v.data = buffer.data() + start;
    return v;
  }

  /// Element i, component c, as a float (normalised integers to 0..1 or -1..1).
  static float Float(const View& v, std::size_t i, int c) {
    const unsigned char* p = v.data + i * v.stride;
    // Copies the bytes out instead of casting the pointer, because offset and stride come from the
    // file and need not suit T's alignment. The argument serves only to carry the type.
    auto read = [&](auto type_tag) {
      using T = decltype(type_tag);
      T value;
      std::memcpy(&value, p + sizeof(T) * static_cast<std::size_t>(c), sizeof(T));
      return value;
    };
    switch (v.component_type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: return read(float{});
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return read(std::uint8_t{}) / (v.normalized ? 255.0f : 1.0f);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return read(std::uint16_t{}) / (v.normalized ? 65535.0f : 1.0f);
      case TINYGLTF_COMPONENT_TYPE_BYTE: return std::max(read(std::int8_t{}) / (v.normalized ? 127.0f : 1.0f), -1.0f);
      case TINYGLTF_COMPONENT_TYPE_SHORT: return std::max(read(std::int16_t{}) / (v.normalized ? 32767.0f : 1.0f), -1.0f);
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return static_cast<float>(read(std::uint32_t{}));
      default: return 0.0f;
    }
  }

  /// Element i, component c, of an unsigned integer accessor (indices, joints).
  std::uint32_t Index(const View& v, std::size_t i, int c, const std::string& what) const {
    // Takes the three unsigned types without conversion to float, which would lose exactness above
    // 2^24. Other types end in Fail, which does not return, so no value is needed after the
    // switch. The caller has to check the result against its own limit.
    const unsigned char* p = v.data + i * v.stride;
    switch (v.component_type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[c];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t x;
        std::memcpy(&x, p + 2 * c, 2);
        return x;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t x;
        std::memcpy(&x, p + 4 * c, 4);
        return x;
      }
      default: Fail(what + ": indices must be unsigned integers");
    }
  }

  /// Every element as `components` floats, checked to be finite.
  std::vector<float> Floats(int index, int components, const std::string& what) const {
    // Get has already checked the bounds of every element, so the loop can read without further
    // tests. The component count must match exactly; callers rely on the result holding count *
    // components values.
    const View v = Get(index, what);
    if (v.components != components)
      Fail(what + ": expected " + std::to_string(components) + " components, found " + std::to_string(v.components));
    std::vector<float> out;
    out.reserve(v.count * static_cast<std::size_t>(components));
    for (std::size_t i = 0; i < v.count; ++i)
      for (int c = 0; c < components; ++c) {
        const float f = Float(v, i, c);
        // A NaN or an infinity would otherwise end up in the written JSON, which has no notation
        // for either.
        if (!std::isfinite(f)) Fail(what + ": element " + std::to_string(i) + " is not a finite number");
        out.push_back(f);
      }
    return out;
  }

  [[noreturn]] void Fail(const std::string& why) const { throw PackError(file_ + ": " + why); }

 private:
  const tinygltf::Model& model_;
  std::string file_;
};

// --- names -----------------------------------------------------------------------------------------

// A file name safe on every system; empty or odd names get `fallback`.
std::string SafeName(const std::string& name, const std::string& fallback) {
  // Replaces byte by byte, so the length stays the same: "Left arm/2" becomes "Left_arm_2". Only
  // an empty name takes the fallback. The cast matters because isalnum is undefined for negative
  // char values.
  std::string out;
  for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  return out.empty() ? fallback : out;
}

// Unique without regard to letter case, as resource lookups match.
class NameSet {
 public:
  std::string Take(const std::string& wanted) {
    std::string name = wanted;
    // A failed insert means that the name is taken, so the next number is tried; a successful one
    // reserves the name at once. Taking "Body", "body" and "BODY" in turn gives "Body", "body_2"
    // and "BODY_3": the comparison ignores case, the result keeps it.
    for (int n = 2; !taken_.insert(AsciiLower(name)).second; ++n) name = wanted + "_" + std::to_string(n);
    return name;
  }

 private:
  std::set<std::string> taken_;
};

// --- JSON ------------------------------------------------------------------------------------------

template <class W>
void Number(W& w, float f) {
  // to_chars writes the shortest text that reads back as the same float, so 0.1f comes out as 0.1
  // and not as its longer double expansion. RawValue places it with the writer's usual commas. The
  // value must be finite.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, f).ptr;
  w.RawValue(text, static_cast<std::size_t>(end - text), rapidjson::kNumberType);
}
template <class W>
void Text(W& w, const std::string& s) {
  // The length is passed explicitly, so a zero byte inside a name does not cut it short.
  w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
}
template <class W>
void Numbers(W& w, const std::vector<float>& values) {
  w.StartArray();
  for (float f : values) Number(w, f);
  w.EndArray();
}
template <class W>
void AssetRef(W& w, const std::string& name) {
  w.StartObject();
  w.Key("asset");
  Text(w, name);
  w.EndObject();
}

// A document as the committed files show it: two-space indents, lists of numbers on one line.
struct PrettyJson {
  // Must stay declared before the writer, whose initialiser takes its address. For the same reason
  // the object is used in place and not copied.
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w{buffer};
  PrettyJson() {
    w.SetIndent(' ', 2);
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
  }
  std::string Text() const { return std::string(buffer.GetString(), buffer.GetSize()); }
};

// Mirroring z turns glTF's right-handed space into ours.
Vec3 Mirror(Vec3 v) { return {v.x, v.y, -v.z}; }
// Mirroring z reverses turns about x and y and keeps those about z, so x and y change sign. A
// quarter turn about x, with w and x both 0.707, becomes w 0.707 and x -0.707.
Quat Mirror(const Quat& q) { return Quat(q.w, -q.x, -q.y, q.z); }
// Mirrors on the way in and on the way out. The mirror is its own inverse, so products of matrices
// converted this way agree with the converted product.
Mat4 Mirror(const Mat4& m) {
  const Mat4 s = glm::scale(Mat4(1.0f), Vec3(1, 1, -1));
  return s * m * s;
}

// Turns one loaded model into a list of assets. Names are handed out first, so that references can
// be written before the assets they point to; building the prefab then creates the meshes it uses
// and finds out whether a default material is needed. One object serves one Run, which appends to
// the name lists and moves the result out.
class Importer {
 public:
  Importer(const std::filesystem::path& file, std::string prefix)
      : file_(file.string()), stem_(SafeName(file.stem().string(), "model")), prefix_(std::move(prefix)) {
    // Warnings from the reader go first into the same list that the later steps add to.
    model_ = Load(file, &out_.warnings);
    // Created only after the model is in its final place, since it keeps a reference to that
    // member.
    accessors_ = std::make_unique<Accessors>(model_, file_);
  }

  ImportedModel Run() {
    // Every material and image gets its name here, used or not, so that an index into the model is
    // also an index into the name lists.
    for (std::size_t i = 0; i < model_.materials.size(); ++i)
      material_names_.push_back(names_.Take(SafeName(model_.materials[i].name, "Material" + std::to_string(i))));
    for (std::size_t i = 0; i < model_.images.size(); ++i) {
      const auto& img = model_.images[i];
      std::string base = img.name;
      // An unnamed image takes its file's name: "textures/wood.png" gives "wood". A data URI holds
      // the image itself instead of a path, so it is passed over and the image falls back to
      // "Image" and its index.
      if (base.empty() && !img.uri.empty() && img.uri.rfind("data:", 0) != 0)
        base = std::filesystem::path(img.uri).stem().string();
      image_names_.push_back(names_.Take(SafeName(base, "Image" + std::to_string(i))));
    }
    // Has to run before the three steps below: it creates the meshes, asks for the default
    // material that Materials() writes, and fills the node paths and clip names that Clips()
    // reads.
    std::string prefab = Prefab();
    // The meshes are already in the list by now, so the prefab is put in front of them to come
    // first.
    out_.assets.insert(out_.assets.begin(), ImportedAsset{stem_ + ".prefab", AssetType::kTemplate, std::move(prefab)});
    Materials();
    Images();
    Clips();
    if (!model_.cameras.empty()) out_.warnings.push_back(file_ + ": cameras are not imported");
    if (!model_.lights.empty()) out_.warnings.push_back(file_ + ": lights are not imported");
    return std::move(out_);
  }

 private:
  // References leave out the file extension. With the prefix "Assets/Props/", the file tree.glb
  // and the name "Bark", the result is "Assets/Props/tree/Bark".
  std::string Ref(const std::string& name) const { return prefix_ + stem_ + "/" + name; }
  [[noreturn]] void Fail(const std::string& why) const { accessors_->Fail(why); }

  // --- meshes ---------------------------------------------------------------------------------------

  // The mesh asset for glTF mesh `mesh` as skin `skin` (-1: none) poses it.
  const std::string& MeshAsset(int mesh, int skin) {
    // The skin is part of the key because the bind poses are stored in the mesh: one glTF mesh
    // under two skins becomes two assets, the second with a number added to its name. Nodes that
    // share both share one asset. The returned reference stays valid, as a map does not move its
    // entries.
    auto key = std::pair{mesh, skin};
    if (auto it = mesh_assets_.find(key); it != mesh_assets_.end()) return it->second;
    const tinygltf::Mesh& m = model_.meshes[static_cast<std::size_t>(mesh)];
    std::string name = names_.Take(SafeName(m.name, "Mesh" + std::to_string(mesh)));
    out_.assets.push_back({stem_ + "/" + name + ".mesh", AssetType::kMesh, MeshJson(mesh, skin, name)});
    return mesh_assets_[key] = name;
  }

  std::string MeshJson(int mesh_index, int skin_index, const std::string& name) {
    const tinygltf::Mesh& mesh = model_.meshes[static_cast<std::size_t>(mesh_index)];
    const std::string what = "mesh \"" + mesh.name + "\"";
    std::vector<float> positions, normals, tangents, colors, uv0, uv1, bone_index, bone_weight;
    std::vector<std::vector<std::uint32_t>> submeshes;
    // Collected over the primitives beforehand, because they all share one vertex array per
    // attribute: once one of them has normals, the others must supply some too, or the arrays
    // would no longer line up.
    bool has[5] = {};  // normals, tangents, colors, uv0, uv1: in any primitive
    for (const auto& p : mesh.primitives)
      for (int k = 0; const char* a : {"NORMAL", "TANGENT", "COLOR_0", "TEXCOORD_0", "TEXCOORD_1"}) has[k++] |= p.attributes.count(a) > 0;
    const std::size_t joints =
        skin_index >= 0 ? model_.skins[static_cast<std::size_t>(skin_index)].joints.size() : 0;
    std::vector<int> materials;
    for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
      const tinygltf::Primitive& p = mesh.primitives[pi];
      const std::string where = what + " primitive " + std::to_string(pi);
      if (p.mode != TINYGLTF_MODE_TRIANGLES) {
        out_.warnings.push_back(file_ + ": " + where + " is not a triangle list; left out");
        continue;
      }
      if (!p.targets.empty()) out_.warnings.push_back(file_ + ": " + where + ": morph targets are not imported");
      // Gives the accessor index, or -1 when the primitive lacks the attribute.
      auto attr = [&](const char* name) { auto it = p.attributes.find(name); return it == p.attributes.end() ? -1 : it->second; };
      if (attr("POSITION") < 0) Fail(where + " has no POSITION");
      const std::vector<float> pos = accessors_->Floats(attr("POSITION"), 3, where + " POSITION");
      // `base` is the number of vertices gathered so far and is added to this primitive's indices.
      // After a first primitive with 4 vertices, index 0 of the second one becomes 4.
      const std::size_t n = pos.size() / 3, base = positions.size() / 3;
      if (base + n > std::numeric_limits<std::uint32_t>::max()) Fail(what + " has too many vertices");
      for (std::size_t i = 0; i < n; ++i) positions.insert(positions.end(), {pos[3 * i], pos[3 * i + 1], -pos[3 * i + 2]});
      // Each array is as long as the positions: a primitive without one gets the neutral value.
      auto take = [&](bool wanted, const char* name, int components, std::vector<float>& out, auto convert,
                      std::vector<float> neutral) {
        if (!wanted) return;
        const int index = attr(name);
        if (index < 0) {
          for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), neutral.begin(), neutral.end());
          return;
        }
        std::vector<float> values = accessors_->Floats(index, components, where + " " + name);
        // Attributes are matched to vertices by position in the array, so a different length would
        // shift those of every later primitive.
        if (values.size() != n * static_cast<std::size_t>(components)) Fail(where + " " + name + " differs in length from POSITION");
        for (std::size_t i = 0; i < n; ++i) convert(&values[i * static_cast<std::size_t>(components)], out);
      };
      take(has[0], "NORMAL", 3, normals, [](const float* v, auto& o) { o.insert(o.end(), {v[0], v[1], -v[2]}); }, {0, 1, 0});
      // Mirroring reverses the cross product of normal and tangent, so the sign in the fourth
      // component is flipped as well to keep the bitangent on its side.
      take(has[1], "TANGENT", 4, tangents, [](const float* v, auto& o) { o.insert(o.end(), {v[0], v[1], -v[2], -v[3]}); }, {1, 0, 0, 1});
      if (has[2]) {
        const int index = attr("COLOR_0");
        const int c = index < 0 ? 4 : accessors_->Get(index, where + " COLOR_0").components;
        take(true, "COLOR_0", c, colors, [c](const float* v, auto& o) { o.insert(o.end(), {v[0], v[1], v[2], c == 4 ? v[3] : 1.0f}); },
             {1, 1, 1, 1});
      }
      // glTF counts v from the top of the image; the stored v counts from the bottom, so 0.25
      // becomes 0.75.
      auto flip_v = [](const float* v, auto& o) { o.insert(o.end(), {v[0], 1.0f - v[1]}); };
      take(has[3], "TEXCOORD_0", 2, uv0, flip_v, {0, 0});
      take(has[4], "TEXCOORD_1", 2, uv1, flip_v, {0, 0});
      if (skin_index >= 0) Weights(p, n, joints, where, bone_index, bone_weight);

      std::vector<std::uint32_t> indices;
      if (p.indices >= 0) {
        const auto v = accessors_->Get(p.indices, where + " indices");
        if (v.components != 1) Fail(where + " indices must be scalars");
        indices.reserve(v.count);
        for (std::size_t i = 0; i < v.count; ++i) {
          const std::uint32_t index = accessors_->Index(v, i, 0, where + " indices");
          // Checked against this primitive's own vertices before `base` is added; afterwards a bad
          // index could silently land in a neighbouring primitive's range.
          if (index >= n) Fail(where + ": index " + std::to_string(index) + " past its " + std::to_string(n) + " vertices");
          indices.push_back(static_cast<std::uint32_t>(base) + index);
        }
      } else {
        // Without an index accessor the vertices are taken in order, three to a triangle.
        for (std::size_t i = 0; i < n; ++i) indices.push_back(static_cast<std::uint32_t>(base + i));
      }
      // The swap below reads two indices past each start, so the count has to be a multiple of
      // three. A triangle 0, 1, 2 leaves the loop as 0, 2, 1.
      if (indices.size() % 3 != 0) Fail(where + ": " + std::to_string(indices.size()) + " indices are no whole triangles");
      // The mirrored model projects to the screen as the original did, so its front faces still
      // run counter-clockwise there; ours run clockwise.
      for (std::size_t i = 0; i < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
      // Sub-mesh and material are appended together, and primitives left out above add neither, so
      // entry i of one list belongs to entry i of the other.
      submeshes.push_back(std::move(indices));
      materials.push_back(p.material);
    }
    if (submeshes.empty()) Fail(what + " has no triangles");
    // Kept under the asset's name for MeshComponents, which lists the renderer's materials. An
    // entry may be -1, for a primitive without a material.
    primitive_materials_[name] = materials;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("name");
    Text(w, name);
    for (auto [key, values] : {std::pair{"positions", &positions}, {"normals", &normals}, {"tangents", &tangents},
                               {"colors", &colors}, {"uv0", &uv0}, {"uv1", &uv1}, {"boneIndices", &bone_index},
                               {"boneWeights", &bone_weight}}) {
      // An attribute that no primitive has leaves its array empty and its key out of the document.
      if (values->empty()) continue;
      w.Key(key);
      Numbers(w, *values);
    }
    w.Key("submeshes");
    w.StartArray();
    for (const auto& s : submeshes) {
      w.StartArray();
      for (std::uint32_t i : s) w.Uint(i);
      w.EndArray();
    }
    w.EndArray();
    if (skin_index >= 0) {
      w.Key("bindPoses");
      w.StartArray();
      // Written as one flat list of 16 numbers per joint, column after column, in the order of the
      // skin's joints.
      for (const Mat4& m : BindPoses(skin_index))
        for (int c = 0; c < 4; ++c)
          for (int r = 0; r < 4; ++r) Number(w, m[c][r]);
      w.EndArray();
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
  }

  void Weights(const tinygltf::Primitive& p, std::size_t n, std::size_t joints, const std::string& where,
               std::vector<float>& bone_index, std::vector<float>& bone_weight) {
    auto ji = p.attributes.find("JOINTS_0"), wi = p.attributes.find("WEIGHTS_0");
    if (ji == p.attributes.end() || wi == p.attributes.end()) {
      // A primitive of a skinned mesh without weights follows the first joint.
      for (std::size_t i = 0; i < n; ++i) {
        bone_index.insert(bone_index.end(), {0, 0, 0, 0});
        bone_weight.insert(bone_weight.end(), {1, 0, 0, 0});
      }
      return;
    }
    const auto jv = accessors_->Get(ji->second, where + " JOINTS_0");
    const auto wv = accessors_->Get(wi->second, where + " WEIGHTS_0");
    // Both counts must equal the number of vertices, because the loop below reads element i of
    // each without another test.
    if (jv.components != 4 || wv.components != 4 || jv.count != n || wv.count != n)
      Fail(where + ": JOINTS_0 and WEIGHTS_0 must be 4 components per vertex");
    for (std::size_t i = 0; i < n; ++i) {
      float w[4], sum = 0;
      // Negative weights count as 0. The sum is then used to scale the four to a total of 1: 0.6,
      // 0.3, 0.3 and 0 add up to 1.2 and are stored as 0.5, 0.25, 0.25 and 0.
      for (int k = 0; k < 4; ++k) sum += w[k] = std::max(0.0f, Accessors::Float(wv, i, k));
      // Weights that are all zero, or whose sum is not finite, cannot be scaled; the vertex then
      // follows its first listed joint with full weight.
      if (!(sum > 0.0f) || !std::isfinite(sum)) w[0] = sum = 1.0f, w[1] = w[2] = w[3] = 0.0f;
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t j = accessors_->Index(jv, i, k, where + " JOINTS_0");
        // Only slots that carry weight are checked. An unused slot may hold any number in the file
        // and is stored as joint 0, so it cannot point past the skin.
        if (w[k] > 0.0f && j >= joints)
          Fail(where + ": joint " + std::to_string(j) + " past the skin's " + std::to_string(joints) + " joints");
        bone_index.push_back(w[k] > 0.0f ? static_cast<float>(j) : 0.0f);
        bone_weight.push_back(w[k] / sum);
      }
    }
  }

  std::vector<Mat4> BindPoses(int skin_index) {
    const tinygltf::Skin& skin = model_.skins[static_cast<std::size_t>(skin_index)];
    // One matrix per joint, in joint order. A skin without inverse bind matrices keeps the
    // identity for each, as glTF prescribes.
    std::vector<Mat4> out(skin.joints.size(), Mat4(1.0f));
    if (skin.inverseBindMatrices >= 0) {
      const std::vector<float> m = accessors_->Floats(skin.inverseBindMatrices, 16, "skin \"" + skin.name + "\" inverse bind matrices");
      // Surplus matrices are tolerated and ignored; too few would make the copy below read past
      // the end.
      if (m.size() < out.size() * 16) Fail("skin \"" + skin.name + "\" has fewer inverse bind matrices than joints");
      for (std::size_t i = 0; i < out.size(); ++i) {
        Mat4 b;
        // The file and glm both store matrices column by column, so the 16 floats can be copied as
        // one block.
        std::memcpy(&b[0][0], &m[i * 16], sizeof(float) * 16);
        out[i] = Mirror(b);
      }
    }
    return out;
  }

  // --- materials and images -------------------------------------------------------------------------

  std::string MaterialRef(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < model_.materials.size())
      return Ref(material_names_[static_cast<std::size_t>(index)]);
    // Primitives without a usable material share one default, whose name is taken on the first
    // request. A material in the model already called "Default" makes it "Default_2". Materials()
    // writes it later, and only if this has happened.
    if (default_material_.empty()) default_material_ = names_.Take("Default");
    return Ref(default_material_);
  }

  void Materials() {
    auto write = [&](const std::string& name, const std::vector<double>& color, int texture) {
      PrettyJson doc;
      auto& w = doc.w;
      w.StartObject();
      w.Key("name");
      Text(w, name);
      w.Key("shader");
      Text(w, "Torvo/Lit/Diffuse");
      w.Key("properties");
      w.StartObject();
      w.Key("_Color");
      w.StartArray();
      // Missing colour components are filled with 1, so the list has four numbers in any case.
      for (std::size_t i = 0; i < 4; ++i) Number(w, i < color.size() ? static_cast<float>(color[i]) : 1.0f);
      w.EndArray();
      if (texture >= 0 && static_cast<std::size_t>(texture) < model_.textures.size()) {
        // A glTF material names a texture, which in turn names an image. The entry is left out if
        // either step leads nowhere, and the material keeps only its colour.
        const int source = model_.textures[static_cast<std::size_t>(texture)].source;
        if (source >= 0 && static_cast<std::size_t>(source) < image_names_.size()) {
          w.Key("_MainTex");
          Text(w, Ref(image_names_[static_cast<std::size_t>(source)]));
        }
      }
      w.EndObject();
      w.EndObject();
      out_.assets.push_back({stem_ + "/" + name + ".material", AssetType::kMaterial, doc.Text()});
    };
    for (std::size_t i = 0; i < model_.materials.size(); ++i) {
      const auto& pbr = model_.materials[i].pbrMetallicRoughness;
      write(material_names_[i], pbr.baseColorFactor, pbr.baseColorTexture.index);
    }
    // Comes after the model's own materials and relies on the prefab being finished, since that is
    // what asks for the default.
    if (!default_material_.empty()) write(default_material_, {1, 1, 1, 1}, -1);
  }

  void Images() {
    for (std::size_t i = 0; i < model_.images.size(); ++i) {
      const auto& img = model_.images[i];
      // The bytes were kept undecoded, so the extension has to follow the encoding. Either the
      // MIME type or the URI's extension is enough to make it .jpg; everything else is taken as
      // PNG.
      std::string ext = ".png";
      if (img.mimeType == "image/jpeg" || AsciiLower(std::filesystem::path(img.uri).extension().string()) == ".jpg" ||
          AsciiLower(std::filesystem::path(img.uri).extension().string()) == ".jpeg")
        ext = ".jpg";
      out_.assets.push_back({stem_ + "/" + image_names_[i] + ext, AssetType::kTexture,
                             std::string(img.image.begin(), img.image.end())});
    }
  }

  // --- clips ----------------------------------------------------------------------------------------

  static const tinygltf::Value* Extra(const tinygltf::Value& extras, const char* key) {
    // Null both when `extras` is no object and when the key is missing, so callers need one test.
    // The pointer leads into the model and is not owned.
    return extras.IsObject() && extras.Has(key) ? &extras.Get(key) : nullptr;
  }

  void Clips() {
    for (std::size_t ai = 0; ai < model_.animations.size(); ++ai) {
      const tinygltf::Animation& a = model_.animations[ai];
      const std::string what = "animation \"" + a.name + "\"";
      // The name was taken in Prefab(), where the Animation component already refers to it; index
      // and animation match because both loops run over the same list.
      AnimationClip clip(clip_names_[ai]);
      if (const auto* fps = Extra(a.extras, "frameRate"); fps && fps->IsNumber()) clip.set_frame_rate(static_cast<float>(fps->GetNumberAsDouble()));
      // A missing or non-string wrapMode leaves the clip's own default, while a string that the
      // parser does not know stops the import.
      if (const auto* mode = Extra(a.extras, "wrapMode"); mode && mode->IsString() &&
                                                        !ParseAnimationWrapMode(mode->Get<std::string>(), &clip.wrap_mode))
        Fail(what + ": unknown wrapMode \"" + mode->Get<std::string>() + "\"");
      if (const auto* events = Extra(a.extras, "events"); events && events->IsArray())
        for (std::size_t i = 0; i < events->ArrayLen(); ++i) clip.AddEvent(Event(events->Get(static_cast<int>(i)), what));
      for (const tinygltf::AnimationChannel& ch : a.channels) Channel(a, ch, what, clip);
      out_.assets.push_back({stem_ + "/" + clip.name() + ".anim", AssetType::kAnimationClip, clip.ToJson()});
    }
  }

  AnimationEvent Event(const tinygltf::Value& v, const std::string& what) const {
    AnimationEvent e;
    const auto* time = Extra(v, "time");
    const auto* fn = Extra(v, "function");
    // Time and function name are required, and a fault in either stops the import. The three
    // parameters further down are optional: one of the wrong type, such as an "int" of 3.5, is
    // skipped and the default stays.
    if (!time || !time->IsNumber() || !std::isfinite(time->GetNumberAsDouble()) || time->GetNumberAsDouble() < 0 ||
        !fn || !fn->IsString() || fn->Get<std::string>().empty())
      Fail(what + ": an event needs a \"time\" of 0 or more and a \"function\" name");
    e.time = static_cast<float>(time->GetNumberAsDouble());
    e.function_name = fn->Get<std::string>();
    if (const auto* s = Extra(v, "string"); s && s->IsString()) e.string_parameter = s->Get<std::string>();
    if (const auto* f = Extra(v, "float"); f && f->IsNumber()) e.float_parameter = static_cast<float>(f->GetNumberAsDouble());
    if (const auto* i = Extra(v, "int"); i && i->IsInt()) e.int_parameter = i->Get<int>();
    return e;
  }

  void Channel(const tinygltf::Animation& a, const tinygltf::AnimationChannel& ch, const std::string& what,
               AnimationClip& clip) {
    if (ch.target_path == "weights") {
      out_.warnings.push_back(file_ + ": " + what + ": morph target weights are not imported");
      return;
    }
    // Paths exist only for nodes reached from the chosen scene, so a channel for another node has
    // nothing to address and is dropped with a warning instead of an error.
    auto path = node_paths_.find(ch.target_node);
    if (path == node_paths_.end()) {
      out_.warnings.push_back(file_ + ": " + what + ": a channel drives node " + std::to_string(ch.target_node) +
                              ", which is not in the scene; left out");
      return;
    }
    if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= a.samplers.size()) Fail(what + ": a channel has no sampler");
    const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(ch.sampler)];
    const std::vector<float> times = accessors_->Floats(s.input, 1, what + " times");
    // Equal neighbouring times are accepted; the slope computation below allows for them.
    for (std::size_t i = 0; i < times.size(); ++i)
      if (times[i] < 0.0f || (i > 0 && times[i] < times[i - 1])) Fail(what + ": key times must rise from 0");
    int components;
    const char* property;
    // The per-component form of Mirror: z for translations, x and y for rotations, which glTF
    // stores as x, y, z, w. Scales need no change.
    std::array<float, 4> sign{1, 1, 1, 1};
    if (ch.target_path == "translation") components = 3, property = "localPosition", sign = {1, 1, -1, 1};
    else if (ch.target_path == "rotation") components = 4, property = "localRotation", sign = {-1, -1, 1, 1};
    else if (ch.target_path == "scale") components = 3, property = "localScale";
    else Fail(what + ": unknown channel path \"" + ch.target_path + "\"");
    const bool cubic = s.interpolation == "CUBICSPLINE";
    std::vector<float> values = accessors_->Floats(s.output, components, what + " values");
    // A cubic sampler stores three entries per key: in-tangent, value and out-tangent.
    const std::size_t n = times.size(), per_key = cubic ? 3 : 1;
    if (values.size() != n * per_key * static_cast<std::size_t>(components)) Fail(what + ": values and times differ in count");
    auto value = [&](std::size_t key, std::size_t part, int c) {  // part 0 in-tangent, 1 value, 2 out-tangent
      // Entries are counted first and components second. For a cubic rotation, the w of key 2's
      // value (part 1) lies at ((2 * 3) + 1) * 4 + 3 = 31. Without tangents `part` is ignored.
      return values[((key * per_key) + (cubic ? part : 0)) * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)] * sign[static_cast<std::size_t>(c)];
    };
    if (components == 4 && !cubic) {
      // q and -q are one rotation; keys in opposite hemispheres would interpolate through zero.
      for (std::size_t k = 1; k < n; ++k) {
        float dot = 0;
        for (int c = 0; c < 4; ++c) dot += value(k, 1, c) * value(k - 1, 1, c);
        if (dot < 0)
          for (int c = 0; c < 4; ++c) values[k * 4 + static_cast<std::size_t>(c)] = -values[k * 4 + static_cast<std::size_t>(c)];
      }
    }
    static constexpr const char* kAxes = "xyzw";
    for (int c = 0; c < components; ++c) {
      // Each component becomes a curve of its own, such as "localPosition.x", with all of the
      // channel's key times.
      std::vector<Keyframe> keys(n);
      for (std::size_t k = 0; k < n; ++k) {
        keys[k].time = times[k];
        keys[k].value = value(k, 1, c);
      }
      if (cubic) {
        // Copied without scaling by the key distance, since glTF's tangents are already slopes per
        // second.
        for (std::size_t k = 0; k < n; ++k) keys[k].in_tangent = value(k, 0, c), keys[k].out_tangent = value(k, 2, c);
      } else if (s.interpolation == "STEP") {
        // STEP holds a value until the next key, which no finite slope can describe.
        for (auto& key : keys) key.in_tangent = key.out_tangent = std::numeric_limits<float>::infinity();
      } else {
        // A straight line needs the same slope at both ends: from 1 to 3 in 0.5 seconds that is 4.
        // Two keys at one time get 0 instead of a division by zero. The first key's in-tangent and
        // the last key's out-tangent have no neighbour and keep their defaults.
        for (std::size_t k = 0; k + 1 < n; ++k) {
          const float dt = keys[k + 1].time - keys[k].time;
          const float slope = dt > 0 ? (keys[k + 1].value - keys[k].value) / dt : 0.0f;
          keys[k].out_tangent = keys[k + 1].in_tangent = slope;
        }
      }
      (void)clip.SetCurve(path->second, "Transform", std::string(property) + "." + kAxes[c], AnimationCurve(std::move(keys)));
    }
  }

  // --- the node tree --------------------------------------------------------------------------------

  std::string Prefab() {
    std::vector<int> roots;
    if (!model_.scenes.empty()) {
      // The reader leaves -1 when the file names no default scene; the first one is used then.
      const std::size_t scene = model_.defaultScene >= 0 ? static_cast<std::size_t>(model_.defaultScene) : 0;
      if (scene >= model_.scenes.size()) Fail("no scene " + std::to_string(scene));
      roots = model_.scenes[scene].nodes;
    } else {
      // Without scenes, the roots are the nodes that no other node lists as a child.
      std::vector<bool> child(model_.nodes.size());
      for (const auto& n : model_.nodes)
        for (int c : n.children)
          if (c >= 0 && static_cast<std::size_t>(c) < child.size()) child[static_cast<std::size_t>(c)] = true;
      for (std::size_t i = 0; i < child.size(); ++i)
        if (!child[i]) roots.push_back(static_cast<int>(i));
    }
    // Paths first: skins name their joints by path, and joints may come after their mesh.
    // One root node is the prefab's root; several go under one named after the file.
    const bool wrap = roots.size() != 1;
    NameSet root_names;
    // Under a wrapping root the glTF roots are ordinary children and their paths begin with their
    // own names; a single root gets the path "" instead.
    for (int r : roots) NamePaths(r, "", root_names, 0, !wrap);
    // Must come before the tree is written, because the Animation component lists the clips by
    // name.
    for (std::size_t i = 0; i < model_.animations.size(); ++i)
      clip_names_.push_back(names_.Take(SafeName(model_.animations[i].name, "Clip" + std::to_string(i))));

    PrettyJson doc;
    auto& w = doc.w;
    w.StartObject();
    w.Key("roots");
    w.StartArray();
    if (wrap) {
      w.StartObject();
      w.Key("name");
      Text(w, stem_);
      w.Key("components");
      w.StartArray();
      AnimationComponent(w);
      w.EndArray();
      w.Key("children");
      w.StartArray();
      for (int r : roots) Node(w, r, false);
      w.EndArray();
      w.EndObject();
    } else {
      Node(w, roots.front(), true);
    }
    w.EndArray();
    w.EndObject();
    return doc.Text();
  }

  template <class W>
  void AnimationComponent(W& w) {
    // Lists every clip and makes the first one the default, which starts by itself. A model
    // without animations gets no component.
    if (clip_names_.empty()) return;
    w.StartObject();
    w.Key("type");
    Text(w, "Animation");
    w.Key("fields");
    w.StartObject();
    w.Key("clips");
    w.StartArray();
    for (const auto& c : clip_names_) AssetRef(w, Ref(c));
    w.EndArray();
    w.Key("clip");
    AssetRef(w, Ref(clip_names_.front()));
    w.Key("playAutomatically");
    w.Bool(true);
    w.EndObject();
    w.EndObject();
  }

  // `root`: the node is the prefab's root, whose path is "".
  void NamePaths(int index, const std::string& parent, NameSet& siblings, int depth, bool root) {
    // This check covers the whole tree: Node walks the same children afterwards and uses the
    // indices unchecked.
    if (index < 0 || static_cast<std::size_t>(index) >= model_.nodes.size()) Fail("no node " + std::to_string(index));
    // A node that already has a path was reached before, either through a cycle or through a
    // second parent; both would leave its path ambiguous. The depth limit bounds the recursion
    // here and, with it, that of Node.
    if (depth > 200 || node_paths_.count(index)) Fail("node " + std::to_string(index) + " is its own ancestor or nested too deep");
    const tinygltf::Node& n = model_.nodes[static_cast<std::size_t>(index)];
    // Names are paths: they must be unique among siblings and hold no "/".
    std::string name = n.name;
    std::replace(name.begin(), name.end(), '/', '_');
    name = siblings.Take(name.empty() ? "Node" + std::to_string(index) : name);
    node_names_[index] = name;
    // The prefab's root has the path "", so its child "Arm" is just "Arm" and the child below that
    // "Arm/Hand", without a leading slash.
    node_paths_[index] = root ? "" : parent.empty() ? name : parent + "/" + name;
    // A fresh set for each parent, since names only have to differ among siblings. The path passed
    // down is a reference into the map, which stays valid while the recursion adds entries.
    NameSet children;
    for (int c : n.children) NamePaths(c, node_paths_[index], children, depth + 1, false);
  }

  template <class W>
  void Node(W& w, int index, bool root) {
    const tinygltf::Node& n = model_.nodes[static_cast<std::size_t>(index)];
    Vec3 t(0.0f), s(1.0f);
    Quat r = kIdentityQuat;
    // A node gives its pose either as one matrix or as separate parts; a part that is missing
    // keeps the neutral value set above.
    if (n.matrix.size() == 16) {
      Mat4 m;
      // The 16 numbers run column by column: number 13 goes to column 3, row 1, which is the y of
      // the translation.
      for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
      Vec3 skew;
      Vec4 perspective;
      // Only translation, rotation and scale are carried on; the skew and perspective found here
      // have no place in the written transform.
      if (!glm::decompose(m, s, r, t, skew, perspective)) Fail("node \"" + n.name + "\" has a matrix that is no pose");
    } else {
      if (n.translation.size() == 3) t = Vec3(n.translation[0], n.translation[1], n.translation[2]);
      // glTF stores x, y, z, w while the constructor takes w first.
      if (n.rotation.size() == 4) r = glm::normalize(Quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                                          static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
      if (n.scale.size() == 3) s = Vec3(n.scale[0], n.scale[1], n.scale[2]);
    }
    w.StartObject();
    w.Key("name");
    Text(w, node_names_[index]);
    w.Key("transform");
    w.StartObject();
    auto vec = [&](const char* key, const Vec3& v) {
      w.Key(key);
      w.StartArray();
      // Rounds tiny remainders to a plain 0. This also catches the -0 that mirroring makes of a z
      // of 0.
      for (int i = 0; i < 3; ++i) Number(w, std::abs(v[i]) < 1e-6f ? 0.0f : v[i]);
      w.EndArray();
    };
    vec("position", Mirror(t));
    vec("rotation", ToEuler(Mirror(r)));
    // Not mirrored: a scale along the axes is the same on both sides of the mirror.
    vec("scale", s);
    w.EndObject();
    if (n.mesh >= 0 || (root && !clip_names_.empty())) {
      w.Key("components");
      w.StartArray();
      if (n.mesh >= 0) {
        // Both indices are checked here because MeshComponents and MeshAsset use them without a
        // test of their own.
        if (static_cast<std::size_t>(n.mesh) >= model_.meshes.size()) Fail("node \"" + n.name + "\" names no mesh");
        if (n.skin >= 0 && static_cast<std::size_t>(n.skin) >= model_.skins.size()) Fail("node \"" + n.name + "\" names no skin");
        MeshComponents(w, n);
      }
      if (root) AnimationComponent(w);
      w.EndArray();
    }
    if (!n.children.empty()) {
      w.Key("children");
      w.StartArray();
      for (int c : n.children) Node(w, c, false);
      w.EndArray();
    }
    w.EndObject();
  }

  template <class W>
  void MeshComponents(W& w, const tinygltf::Node& n) {
    // Must come before the materials are written: creating the mesh is what fills its entry in
    // `primitive_materials_`. The mesh goes to a writer of its own, so this document is not
    // disturbed halfway through.
    const std::string mesh = MeshAsset(n.mesh, n.skin);
    auto materials = [&] {
      w.Key("materials");
      w.StartArray();
      // One reference per sub-mesh, in sub-mesh order, with repeats where primitives share a
      // material.
      for (int m : primitive_materials_[mesh]) AssetRef(w, MaterialRef(m));
      w.EndArray();
    };
    if (n.skin >= 0) {
      w.StartObject();
      w.Key("type");
      Text(w, "SkinnedMeshRenderer");
      w.Key("fields");
      w.StartObject();
      w.Key("sharedMesh");
      AssetRef(w, Ref(mesh));
      materials();
      w.Key("bones");
      w.StartArray();
      // The order of the skin's joints has to be kept, because the bone indices and the bind poses
      // in the mesh count by it.
      for (int j : model_.skins[static_cast<std::size_t>(n.skin)].joints) {
        auto path = node_paths_.find(j);
        if (path == node_paths_.end()) Fail("skin \"" + model_.skins[static_cast<std::size_t>(n.skin)].name + "\" names a joint outside the scene");
        w.StartObject();
        w.Key("object");
        Text(w, path->second);
        w.EndObject();
      }
      w.EndArray();
      w.EndObject();
      w.EndObject();
    } else {
      // A mesh without a skin takes two components: one holds the mesh, the other its materials.
      w.StartObject();
      w.Key("type");
      Text(w, "MeshFilter");
      w.Key("fields");
      w.StartObject();
      w.Key("mesh");
      AssetRef(w, Ref(mesh));
      w.EndObject();
      w.EndObject();
      w.StartObject();
      w.Key("type");
      Text(w, "MeshRenderer");
      w.Key("fields");
      w.StartObject();
      materials();
      w.EndObject();
      w.EndObject();
    }
  }

  std::string file_, stem_, prefix_;
  tinygltf::Model model_;
  // Behind a pointer because it can be built only once the model has been loaded in the
  // constructor's body.
  std::unique_ptr<Accessors> accessors_;
  ImportedModel out_;
  NameSet names_;  // every asset below the model's folder
  std::vector<std::string> material_names_, image_names_, clip_names_;
  // Empty until a primitive without a usable material asks for it.
  std::string default_material_;
  std::map<std::pair<int, int>, std::string> mesh_assets_;
  std::map<std::string, std::vector<int>> primitive_materials_;  // mesh asset -> material per sub-mesh
  // Both keyed by glTF node index and filled by NamePaths; the paths are relative to the prefab's
  // root.
  std::map<int, std::string> node_names_, node_paths_;
};

}  // namespace

bool IsModelFile(std::string_view path) {
  const std::string lower = AsciiLower(path);
  return lower.ends_with(".gltf") || lower.ends_with(".glb");
}

ImportedModel ImportModel(const std::filesystem::path& file, const std::string& prefix) {
  // The importer lives only for this call; the result owns its bytes and does not refer back to
  // the model.
  return Importer(file, prefix).Run();
}

void ImportToFolder(const std::filesystem::path& file, const std::filesystem::path& out, const std::string& prefix,
                    std::ostream& progress) {
  // The whole model is converted in memory first, so a faulty one throws before any file is
  // written. A failure while writing leaves the files written up to then.
  const ImportedModel model = ImportModel(file, prefix);
  for (const auto& w : model.warnings) progress << "torvo-pack: warning: " << w << "\n";
  for (const auto& a : model.assets) {
    const auto target = out / a.path;
    // Done for each asset, because the prefab lies directly in `out` while the others go into the
    // folder named after the model.
    if (!files::CreateFolders(target.parent_path())) throw PackError(target.parent_path().string() + ": cannot create folder");
    if (auto written = files::WriteFileAtomic(target, a.bytes.data(), a.bytes.size()); !written)
      throw PackError(target.string() + ": " + written.detail());
    progress << "  " << a.path << " (" << ToString(a.type) << ", " << a.bytes.size() << " bytes)\n";
  }
  progress << "torvo-pack: imported " << file.string() << ": " << model.assets.size() << " assets in " << out.string() << "\n";
}

}  // namespace torvo::pack
