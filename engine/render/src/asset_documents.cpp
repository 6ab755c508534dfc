// Material and mesh documents (AssetType::kMaterial, kMesh); their forms are in render.h.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "torvo/core/log.h"
#include "torvo/render/material.h"
#include "torvo/render/mesh.h"
#include "torvo/render/render_assets.h"
#include "torvo/render/shader.h"

namespace torvo {
namespace {

// The length goes to the parser along with the pointer, so the bytes need no terminating zero. A
// root that is not an object is refused here because the decoders call FindMember on the document
// straight away, which RapidJSON allows on objects only. `what` names the kind of document in
// messages, as its own name has not been read yet.
Status Parse(std::span<const std::uint8_t> bytes, rapidjson::Document* doc, const std::string& what) {
  doc->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (doc->HasParseError())
    return Status::Damaged(what + " JSON: " + rapidjson::GetParseError_En(doc->GetParseError()) + " at " +
                           std::to_string(doc->GetErrorOffset()));
  if (!doc->IsObject()) return Status::Damaged(what + " JSON: not an object");
  return Status::Ok();
}

// An absent, non-string or empty "name" gives the fallback, which both decoders set to the entry
// name, so later error messages can still tell which document failed.
std::string NameOf(const rapidjson::Document& doc, std::string fallback) {
  auto it = doc.FindMember("name");
  if (it != doc.MemberEnd() && it->value.IsString() && it->value.GetStringLength() > 0) return it->value.GetString();
  return fallback;
}

std::shared_ptr<Shader> FindShader(std::string_view name) {
  // A bundle being decoded may carry the shader itself.
  if (auto a = std::dynamic_pointer_cast<Shader>(LookupAsset(name, AssetType::kShader))) return a;
  return Shader::Find(name);
}

// Textures win over sprites of the same name. For a sprite only its texture() is handed on, so
// nothing else about the sprite reaches the material. Null when neither lookup succeeds.
std::shared_ptr<Texture2D> FindTexture(std::string_view name) {
  auto a = LookupAsset(name, AssetType::kTexture);
  if (auto t = std::dynamic_pointer_cast<Texture2D>(a)) return t;
  if (auto s = std::dynamic_pointer_cast<Sprite>(LookupAsset(name, AssetType::kSprite))) return s->texture();
  return nullptr;
}

// Only "shader" is required; "queue", "keywords" and "properties" are applied when present. A
// malformed value returns Damaged before `mat` is handed out, so a caller never receives a
// half-filled material. Shaders or textures that cannot be found are logged instead and decoding
// goes on.
Result<std::shared_ptr<Asset>> DecodeMaterial(std::string entry, std::span<const std::uint8_t> bytes) {
  rapidjson::Document doc;
  if (Status parsed = Parse(bytes, &doc, "material"); !parsed.ok()) return parsed;
  const std::string name = NameOf(doc, entry);
  const std::string where = "material \"" + name + "\": ";
  auto shader_it = doc.FindMember("shader");
  if (shader_it == doc.MemberEnd() || !shader_it->value.IsString())
    return Status::Damaged(where + "missing \"shader\"");
  const std::string shader_name = shader_it->value.GetString();
  auto shader = FindShader(shader_name);
  // A missing shader leaves the material inert rather than failing the whole bundle.
  if (!shader) Log::Error("Torvo.Material: unknown shader \"" + shader_name + "\" in material \"" + name + "\"");
  auto mat = std::make_shared<Material>(shader, name);
  if (auto it = doc.FindMember("queue"); it != doc.MemberEnd()) {
    if (!it->value.IsInt()) return Status::Damaged(where + "\"queue\" is not an integer");
    mat->set_render_queue(it->value.GetInt());
  }
  if (auto it = doc.FindMember("keywords"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) return Status::Damaged(where + "\"keywords\" is not a list");
    for (const auto& k : it->value.GetArray()) {
      if (!k.IsString()) return Status::Damaged(where + "keywords must be strings");
      mat->EnableKeyword(k.GetString());
    }
  }
  if (auto it = doc.FindMember("properties"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) return Status::Damaged(where + "\"properties\" is not an object");
    for (const auto& m : it->value.GetObject()) {
      const std::string prop = m.name.GetString();
      const auto& v = m.value;
      // The JSON form picks the setter: 0.5 sets a float, while [0.5] sets the vector (0.5, 0, 0,
      // 0). Lists of 1 to 4 or of 16 numbers are taken; an empty list or one of 5 to 15 ends in
      // the error branch, as do booleans, nulls and objects.
      if (v.IsNumber()) {
        mat->SetFloat(prop, static_cast<float>(v.GetDouble()));
      } else if (v.IsArray() && (v.Size() == 4 || v.Size() == 16 || (v.Size() >= 1 && v.Size() < 4))) {
        // Zero-filled, so a short list is padded with zeros: [1, 0.5, 0] becomes (1, 0.5, 0, 0). A
        // colour written with three numbers therefore gets alpha 0, not 1.
        float f[16] = {};
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
          if (!v[i].IsNumber()) return Status::Damaged(where + "property \"" + prop + "\": not a number list");
          f[i] = static_cast<float>(v[i].GetDouble());
        }
        if (v.Size() == 16) {
          Mat4 mtx;
          for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) mtx[c][r] = f[c * 4 + r];  // column by column
          mat->SetMatrix(prop, mtx);
        } else {
          mat->SetVector(prop, Vec4(f[0], f[1], f[2], f[3]));
        }
      } else if (v.IsString()) {
        auto tex = FindTexture(v.GetString());
        if (!tex) Log::Warning("Torvo.Material: texture \"" + std::string(v.GetString()) + "\" not found for " + prop + " of \"" + name + "\"");
        // Reached with a null `tex` too: an unknown name costs a warning, not the material.
        mat->SetTexture(prop, tex);
      } else {
        return Status::Damaged(where + "property \"" + prop + "\": unsupported value");
      }
    }
  }
  return mat;
}

// Appends the list under `key` to `out` as flat floats. An absent key is a success that leaves
// `out` empty, which is how optional arrays work. The length must be a multiple of `components`:
// with 3, nine numbers make three groups and eight are refused. On failure `out` may already hold
// the numbers before the bad one.
Status ReadFloats(const rapidjson::Document& doc, const char* key, int components, std::vector<float>* out,
                  const std::string& where) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd()) return Status::Ok();
  if (!it->value.IsArray() || it->value.Size() % static_cast<rapidjson::SizeType>(components) != 0)
    return Status::Damaged(where + "\"" + key + "\" must be a list of " + std::to_string(components) + "-number groups");
  out->reserve(it->value.Size());
  for (const auto& n : it->value.GetArray()) {
    if (!n.IsNumber()) return Status::Damaged(where + "\"" + key + "\" holds a non-number");
    out->push_back(static_cast<float>(n.GetDouble()));
  }
  return Status::Ok();
}

// Each vertex array is read as a flat float list first and then regrouped into vectors, so the
// length and number checks live in ReadFloats alone. "submeshes" is the one key demanded here;
// whether the arrays fit together is left to Validate at the end.
Result<std::shared_ptr<Asset>> DecodeMesh(std::string entry, std::span<const std::uint8_t> bytes) {
  rapidjson::Document doc;
  if (Status parsed = Parse(bytes, &doc, "mesh"); !parsed.ok()) return parsed;
  auto mesh = std::make_shared<Mesh>(NameOf(doc, entry));
  const std::string where = "mesh \"" + mesh->name() + "\": ";
  std::vector<float> pos, nrm, tan, col, uv0, uv1, bone_index, bone_weight, bind;
  struct Floats {
    const char* key;
    int components;
    std::vector<float>* out;
  };
  for (const Floats& f : {Floats{"positions", 3, &pos}, Floats{"normals", 3, &nrm}, Floats{"tangents", 4, &tan},
                          Floats{"colors", 4, &col}, Floats{"uv0", 2, &uv0}, Floats{"uv1", 2, &uv1},
                          Floats{"boneIndices", 4, &bone_index}, Floats{"boneWeights", 4, &bone_weight},
                          Floats{"bindPoses", 16, &bind}})
    if (Status read = ReadFloats(doc, f.key, f.components, f.out, where); !read.ok()) return read;
  // ReadFloats has ensured whole groups, so these loops drop no leftover numbers. Writing the test
  // as i + 2 < size, not i < size - 2, keeps an empty list from wrapping the unsigned size.
  for (std::size_t i = 0; i + 2 < pos.size(); i += 3) mesh->positions.emplace_back(pos[i], pos[i + 1], pos[i + 2]);
  for (std::size_t i = 0; i + 2 < nrm.size(); i += 3) mesh->normals.emplace_back(nrm[i], nrm[i + 1], nrm[i + 2]);
  for (std::size_t i = 0; i + 3 < tan.size(); i += 4) mesh->tangents.emplace_back(tan[i], tan[i + 1], tan[i + 2], tan[i + 3]);
  for (std::size_t i = 0; i + 3 < col.size(); i += 4) mesh->colors.emplace_back(col[i], col[i + 1], col[i + 2], col[i + 3]);
  for (std::size_t i = 0; i + 1 < uv0.size(); i += 2) mesh->uv0.emplace_back(uv0[i], uv0[i + 1]);
  for (std::size_t i = 0; i + 1 < uv1.size(); i += 2) mesh->uv1.emplace_back(uv1[i], uv1[i + 1]);
  // Equal lengths let the loop below index both lists with one counter. The check also refuses a
  // mesh that has one list without the other, while two absent lists pass as 0 and 0.
  if (bone_index.size() != bone_weight.size())
    return Status::Damaged(where + "\"boneIndices\" and \"boneWeights\" differ in length");
  for (std::size_t i = 0; i + 3 < bone_index.size(); i += 4) {
    BoneWeight w;
    for (std::size_t k = 0; k < 4; ++k) {
      const float index = bone_index[i + k];
      // The round trip through an integer finds fractions: 2.5 becomes 2, which differs from 2.5.
      // The negative test must come first, since converting -1 or less to an unsigned type is
      // undefined.
      if (index < 0.0f || index != static_cast<float>(static_cast<std::uint32_t>(index)))
        return Status::Damaged(where + "\"boneIndices\" holds a bad index");
      w.index[k] = static_cast<std::uint32_t>(index);
      w.weight[k] = bone_weight[i + k];
    }
    mesh->bone_weights.push_back(w);
  }
  // Column by column, as for material matrices: in the second matrix (i = 16), column 3, row 0
  // comes from bind[28].
  for (std::size_t i = 0; i + 15 < bind.size(); i += 16) {
    Mat4 m;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) m[c][r] = bind[i + static_cast<std::size_t>(c * 4 + r)];
    mesh->bind_poses.push_back(m);
  }
  auto subs = doc.FindMember("submeshes");
  if (subs == doc.MemberEnd() || !subs->value.IsArray() || subs->value.Empty())
    return Status::Damaged(where + "needs \"submeshes\", a list of index lists");
  // A list's place in "submeshes" becomes its sub-mesh number, so reordering the lists renumbers
  // them. IsUint turns away negative and fractional indices.
  for (rapidjson::SizeType s = 0; s < subs->value.Size(); ++s) {
    const auto& list = subs->value[s];
    if (!list.IsArray()) return Status::Damaged(where + "sub-mesh " + std::to_string(s) + " is not a list");
    std::vector<std::uint32_t> indices;
    indices.reserve(list.Size());
    for (const auto& i : list.GetArray()) {
      if (!i.IsUint()) return Status::Damaged(where + "sub-mesh " + std::to_string(s) + " holds a bad index");
      indices.push_back(i.GetUint());
    }
    mesh->SetTriangles(std::move(indices), static_cast<int>(s));
  }
  // Runs once all arrays and sub-meshes are in place, so it judges the finished mesh; bounds are
  // computed only for a mesh that passes.
  if (Status valid = mesh->Validate(); !valid.ok()) return valid;
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace

// The material and mesh decoders have internal linkage and are reached only through these
// registrations, so this must run before such documents are decoded.
void RegisterRenderAssetDecoders() {
  Shader::RegisterDecoder();
  RegisterAssetDecoder(AssetType::kMaterial, &DecodeMaterial);
  RegisterAssetDecoder(AssetType::kMesh, &DecodeMesh);
}

}  // namespace torvo
