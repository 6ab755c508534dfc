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

template <class T>
std::shared_ptr<T> Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return nullptr;
}

bool Parse(std::span<const std::uint8_t> bytes, rapidjson::Document* doc, const std::string& what, std::string* error) {
  doc->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (doc->HasParseError()) {
    if (error)
      *error = what + " JSON: " + rapidjson::GetParseError_En(doc->GetParseError()) + " at " +
               std::to_string(doc->GetErrorOffset());
    return false;
  }
  if (!doc->IsObject()) {
    if (error) *error = what + " JSON: not an object";
    return false;
  }
  return true;
}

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

std::shared_ptr<Texture2D> FindTexture(std::string_view name) {
  auto a = LookupAsset(name, AssetType::kTexture);
  if (auto t = std::dynamic_pointer_cast<Texture2D>(a)) return t;
  if (auto s = std::dynamic_pointer_cast<Sprite>(LookupAsset(name, AssetType::kSprite))) return s->texture();
  return nullptr;
}

std::shared_ptr<Asset> DecodeMaterial(std::string entry, std::span<const std::uint8_t> bytes, std::string* error) {
  rapidjson::Document doc;
  if (!Parse(bytes, &doc, "material", error)) return nullptr;
  const std::string name = NameOf(doc, entry);
  const std::string where = "material \"" + name + "\": ";
  auto shader_it = doc.FindMember("shader");
  if (shader_it == doc.MemberEnd() || !shader_it->value.IsString())
    return Fail<Asset>(error, where + "missing \"shader\"");
  const std::string shader_name = shader_it->value.GetString();
  auto shader = FindShader(shader_name);
  // A missing shader leaves the material inert rather than failing the whole bundle.
  if (!shader) Log::Error("Torvo.Material: unknown shader \"" + shader_name + "\" in material \"" + name + "\"");
  auto mat = std::make_shared<Material>(shader, name);
  if (auto it = doc.FindMember("queue"); it != doc.MemberEnd()) {
    if (!it->value.IsInt()) return Fail<Asset>(error, where + "\"queue\" is not an integer");
    mat->set_render_queue(it->value.GetInt());
  }
  if (auto it = doc.FindMember("keywords"); it != doc.MemberEnd()) {
    if (!it->value.IsArray()) return Fail<Asset>(error, where + "\"keywords\" is not a list");
    for (const auto& k : it->value.GetArray()) {
      if (!k.IsString()) return Fail<Asset>(error, where + "keywords must be strings");
      mat->EnableKeyword(k.GetString());
    }
  }
  if (auto it = doc.FindMember("properties"); it != doc.MemberEnd()) {
    if (!it->value.IsObject()) return Fail<Asset>(error, where + "\"properties\" is not an object");
    for (const auto& m : it->value.GetObject()) {
      const std::string prop = m.name.GetString();
      const auto& v = m.value;
      if (v.IsNumber()) {
        mat->SetFloat(prop, static_cast<float>(v.GetDouble()));
      } else if (v.IsArray() && (v.Size() == 4 || v.Size() == 16 || (v.Size() >= 1 && v.Size() < 4))) {
        float f[16] = {};
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
          if (!v[i].IsNumber()) return Fail<Asset>(error, where + "property \"" + prop + "\": not a number list");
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
        mat->SetTexture(prop, tex);
      } else {
        return Fail<Asset>(error, where + "property \"" + prop + "\": unsupported value");
      }
    }
  }
  return mat;
}

bool ReadFloats(const rapidjson::Document& doc, const char* key, int components, std::vector<float>* out,
                std::string* error, const std::string& where) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd()) return true;
  if (!it->value.IsArray() || it->value.Size() % static_cast<rapidjson::SizeType>(components) != 0) {
    if (error) *error = where + "\"" + key + "\" must be a list of " + std::to_string(components) + "-number groups";
    return false;
  }
  out->reserve(it->value.Size());
  for (const auto& n : it->value.GetArray()) {
    if (!n.IsNumber()) {
      if (error) *error = where + "\"" + key + "\" holds a non-number";
      return false;
    }
    out->push_back(static_cast<float>(n.GetDouble()));
  }
  return true;
}

std::shared_ptr<Asset> DecodeMesh(std::string entry, std::span<const std::uint8_t> bytes, std::string* error) {
  rapidjson::Document doc;
  if (!Parse(bytes, &doc, "mesh", error)) return nullptr;
  auto mesh = std::make_shared<Mesh>(NameOf(doc, entry));
  const std::string where = "mesh \"" + mesh->name() + "\": ";
  std::vector<float> pos, nrm, tan, col, uv0, uv1;
  if (!ReadFloats(doc, "positions", 3, &pos, error, where) || !ReadFloats(doc, "normals", 3, &nrm, error, where) ||
      !ReadFloats(doc, "tangents", 4, &tan, error, where) || !ReadFloats(doc, "colors", 4, &col, error, where) ||
      !ReadFloats(doc, "uv0", 2, &uv0, error, where) || !ReadFloats(doc, "uv1", 2, &uv1, error, where))
    return nullptr;
  for (std::size_t i = 0; i + 2 < pos.size(); i += 3) mesh->positions.emplace_back(pos[i], pos[i + 1], pos[i + 2]);
  for (std::size_t i = 0; i + 2 < nrm.size(); i += 3) mesh->normals.emplace_back(nrm[i], nrm[i + 1], nrm[i + 2]);
  for (std::size_t i = 0; i + 3 < tan.size(); i += 4) mesh->tangents.emplace_back(tan[i], tan[i + 1], tan[i + 2], tan[i + 3]);
  for (std::size_t i = 0; i + 3 < col.size(); i += 4) mesh->colors.emplace_back(col[i], col[i + 1], col[i + 2], col[i + 3]);
  for (std::size_t i = 0; i + 1 < uv0.size(); i += 2) mesh->uv0.emplace_back(uv0[i], uv0[i + 1]);
  for (std::size_t i = 0; i + 1 < uv1.size(); i += 2) mesh->uv1.emplace_back(uv1[i], uv1[i + 1]);
  std::vector<float> bone_index, bone_weight, bind;
  if (!ReadFloats(doc, "boneIndices", 4, &bone_index, error, where) ||
      !ReadFloats(doc, "boneWeights", 4, &bone_weight, error, where) ||
      !ReadFloats(doc, "bindPoses", 16, &bind, error, where))
    return nullptr;
  if (bone_index.size() != bone_weight.size())
    return Fail<Asset>(error, where + "\"boneIndices\" and \"boneWeights\" differ in length");
  for (std::size_t i = 0; i + 3 < bone_index.size(); i += 4) {
    BoneWeight w;
    for (std::size_t k = 0; k < 4; ++k) {
      const float index = bone_index[i + k];
      if (index < 0.0f || index != static_cast<float>(static_cast<std::uint32_t>(index)))
        return Fail<Asset>(error, where + "\"boneIndices\" holds a bad index");
      w.index[k] = static_cast<std::uint32_t>(index);
      w.weight[k] = bone_weight[i + k];
    }
    mesh->bone_weights.push_back(w);
  }
  for (std::size_t i = 0; i + 15 < bind.size(); i += 16) {
    Mat4 m;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) m[c][r] = bind[i + static_cast<std::size_t>(c * 4 + r)];
    mesh->bind_poses.push_back(m);
  }
  auto subs = doc.FindMember("submeshes");
  if (subs == doc.MemberEnd() || !subs->value.IsArray() || subs->value.Empty())
    return Fail<Asset>(error, where + "needs \"submeshes\", a list of index lists");
  for (rapidjson::SizeType s = 0; s < subs->value.Size(); ++s) {
    const auto& list = subs->value[s];
    if (!list.IsArray()) return Fail<Asset>(error, where + "sub-mesh " + std::to_string(s) + " is not a list");
    std::vector<std::uint32_t> indices;
    indices.reserve(list.Size());
    for (const auto& i : list.GetArray()) {
      if (!i.IsUint()) return Fail<Asset>(error, where + "sub-mesh " + std::to_string(s) + " holds a bad index");
      indices.push_back(i.GetUint());
    }
    mesh->SetTriangles(std::move(indices), static_cast<int>(s));
  }
  std::string invalid;
  if (!mesh->Validate(&invalid)) return Fail<Asset>(error, invalid);
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace

void RegisterRenderAssetDecoders() {
  Shader::RegisterDecoder();
  RegisterAssetDecoder(AssetType::kMaterial, &DecodeMaterial);
  RegisterAssetDecoder(AssetType::kMesh, &DecodeMesh);
}

}  // namespace torvo
