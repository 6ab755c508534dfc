/*
 * Exposes shaders, materials and the render settings to Lua scripts. BindRender registers the
 * render components, then describes three script classes to the given state, mostly through small
 * lambdas that forward to the C++ objects. A material is an object the script constructs and
 * changes by property name. The render settings have static properties alone, which go through S()
 * to RenderSettings::Get(), so their values are not held by the Lua state. Bad arguments are
 * reported by throwing std::runtime_error.
 */
#include "torvo/render/render_binding.h"

#include <stdexcept>
#include <string>

#include "torvo/lua/lua.h"
#include "torvo/render/material.h"
#include "torvo/render/render_components.h"
#include "torvo/render/render_settings.h"
#include "torvo/render/render_texture.h"
#include "torvo/render/shader.h"

namespace torvo {
namespace {

// An empty tag type: ClassBinder needs a C++ type for the class, and scripts use the settings
// without an instance.
struct RenderSettingsTable {};

// The getters below return copies of what this reference holds. A script that changes one
// component of a fogColor it has read must assign the whole colour back.
RenderSettings& S() { return RenderSettings::Get(); }

using lua::ClassBinder;

// A texture property holds a picture or a render texture; the scripts see either, or nil.
std::shared_ptr<Object> TextureOf(const TextureRef& t) {
  // The picture wins if both members are set. With neither set, the null render texture pointer is
  // returned.
  if (t.texture) return t.texture;
  return t.render_texture;
}

}  // namespace

void BindRender(lua::State& state) {
  RegisterRenderComponents();

  ClassBinder<Shader>(state, "Torvo.Shader")
      .Base<Asset>()
      .StaticFunction("Find", [](std::string_view name) { return Shader::Find(name); });

  ClassBinder<Material>(state, "Torvo.Material")
      .Base<Asset>()
      // Material(shader) is a new material of that shader; Material(material) a copy.
      .Constructor([](const std::shared_ptr<Asset>& from) {
        // One constructor serves both forms: the argument comes as an Asset and its dynamic type
        // decides. A null argument fails both casts and reaches the throw.
        if (auto material = std::dynamic_pointer_cast<Material>(from)) return std::make_shared<Material>(*material);
        if (auto shader = std::dynamic_pointer_cast<Shader>(from)) return std::make_shared<Material>(shader);
        throw std::runtime_error("Material needs a shader or a material to copy");
      })
      .Property("shader", [](const Material& m) { return m.shader(); },
                [](Material& m, std::shared_ptr<Shader> s) { m.set_shader(std::move(s)); })
      .Property("renderQueue", &Material::render_queue, &Material::set_render_queue)
      .Function("SetFloat", [](Material& m, std::string_view name, float v) { m.SetFloat(name, v); })
      .Function("GetFloat", [](const Material& m, std::string_view name) { return m.GetFloat(name); })
      .Function("SetColor", [](Material& m, std::string_view name, const Color& c) { m.SetColor(name, c); })
      .Function("GetColor", [](const Material& m, std::string_view name) { return m.GetColor(name); })
      .Function("SetVector", [](Material& m, std::string_view name, const Vec4& v) { m.SetVector(name, v); })
      .Function("GetVector", [](const Material& m, std::string_view name) { return m.GetVector(name); })
      .Function("SetTexture", [](Material& m, std::string_view name, const std::shared_ptr<Texture2D>& t) {
        m.SetTexture(name, t);
      })
      .Function("SetTexture", [](Material& m, std::string_view name, const std::shared_ptr<RenderTexture>& t) {
        m.SetTexture(name, t);
      })
      .Function("GetTexture", [](const Material& m, std::string_view name) { return TextureOf(m.GetTexture(name)); })
      .Function("HasProperty", [](const Material& m, std::string_view name) { return m.HasProperty(name); })
      .Function("EnableKeyword", [](Material& m, std::string_view k) { m.EnableKeyword(k); })
      .Function("DisableKeyword", [](Material& m, std::string_view k) { m.DisableKeyword(k); })
      .Function("IsKeywordEnabled", [](const Material& m, std::string_view k) { return m.IsKeywordEnabled(k); });

  ClassBinder<RenderSettingsTable>(state, "Torvo.RenderSettings")
      .StaticProperty("fog", [] { return S().fog; }, [](bool on) { S().fog = on; })
      // 0 linear, 1 exponential, 2 exponential squared.
      .StaticProperty("fogMode", [] { return static_cast<int>(S().fog_mode); },
                      [](int mode) {
                        // Checked before the cast, so a mode such as 3 never becomes a FogMode and
                        // the previous mode stays in force.
                        if (mode < 0 || mode > 2) throw std::runtime_error("fogMode is 0, 1 or 2");
                        S().fog_mode = static_cast<FogMode>(mode);
                      })
      .StaticProperty("fogColor", [] { return S().fog_color; }, [](const Color& c) { S().fog_color = c; })
      .StaticProperty("fogDensity", [] { return S().fog_density; }, [](float d) { S().fog_density = d; })
      .StaticProperty("fogStartDistance", [] { return S().fog_start_distance; },
                      [](float d) { S().fog_start_distance = d; })
      .StaticProperty("fogEndDistance", [] { return S().fog_end_distance; },
                      [](float d) { S().fog_end_distance = d; })
      .StaticProperty("ambientLight", [] { return S().ambient_light; },
                      [](const Color& c) { S().ambient_light = c; })
      .StaticProperty("skybox", [] { return S().skybox; },
                      [](std::shared_ptr<Material> m) { S().skybox = std::move(m); });
}

}  // namespace torvo
