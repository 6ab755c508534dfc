// The source every stage of a shader variant begins with, shared by the GLES device and the
// shader checks of the tests, so both compile exactly the same text.
#include <string>
#include <vector>

#include "torvo/render/mesh.h"
#include "torvo/render/shader.h"

namespace torvo {
namespace {

// In a skinned variant the mesh's inputs come in under other names and a_position, a_normal and
// a_tangent read the skinned values, so every shader's own code skins without knowing it.
constexpr const char* kSkinnedInputs =
    "layout(location = 0) in vec3 torvo_InPosition;\nlayout(location = 1) in vec3 torvo_InNormal;\n"
    "layout(location = 2) in vec4 torvo_InTangent;\nlayout(location = 6) in vec4 a_boneIndices;\n"
    "layout(location = 7) in vec4 a_boneWeights;\n"
    "mat4 torvo_SkinMatrix() {\n"
    "  return torvo_Bones[int(a_boneIndices.x)] * a_boneWeights.x + torvo_Bones[int(a_boneIndices.y)] * a_boneWeights.y +\n"
    "         torvo_Bones[int(a_boneIndices.z)] * a_boneWeights.z + torvo_Bones[int(a_boneIndices.w)] * a_boneWeights.w;\n"
    "}\n"
    "#define a_position ((torvo_SkinMatrix() * vec4(torvo_InPosition, 1.0)).xyz)\n"
    "#define a_normal (mat3(torvo_SkinMatrix()) * torvo_InNormal)\n"
    "#define a_tangent vec4(mat3(torvo_SkinMatrix()) * torvo_InTangent.xyz, torvo_InTangent.w)\n";

}  // namespace

std::string ShaderPrelude(const std::vector<std::string>& defines, bool vertex, bool skinned) {
  std::string s = "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
  s += vertex ? "#define VERTEX 1\n" : "#define FRAGMENT 1\n";
  for (const auto& d : defines) s += "#define " + d + " 1\n";
  s += "uniform mat4 torvo_ObjectToWorld;\nuniform mat4 torvo_MatrixV;\nuniform mat4 torvo_MatrixP;\n"
       "uniform mat4 torvo_MatrixVP;\nuniform mat4 torvo_MatrixMVP;\n";
  if (vertex && skinned) {
    s += "#define TORVO_SKINNED 1\nuniform mat4 torvo_Bones[" + std::to_string(kMaxSkinBones) + "];\n";
    s += kSkinnedInputs;
  } else if (vertex) {
    s += "layout(location = 0) in vec3 a_position;\nlayout(location = 1) in vec3 a_normal;\n"
         "layout(location = 2) in vec4 a_tangent;\n";
  }
  if (vertex)
    s += "layout(location = 3) in vec4 a_color;\nlayout(location = 4) in vec2 a_uv0;\n"
         "layout(location = 5) in vec2 a_uv1;\n";
  s += "#line 1\n";
  return s;
}

}  // namespace torvo
