/*
 * Adapts the module's own decoders to the one signature the decoder table holds, lists them by
 * asset type, and decodes sprite documents. The adapters only forward; templates and scenes share
 * one parser that is told the type. Sprite::Decode parses the JSON, finds the named texture
 * through LookupAsset, which may load it, and only then can check the rectangle against the
 * texture's size.
 */
#include <array>

#include "builtin_decoders.h"
#include "json.h"
#include "torvo/assets/audio_clip.h"
#include "torvo/assets/template.h"
#include "torvo/assets/texture.h"

namespace torvo {
namespace {

// A view, not a copy: it is valid only while the bytes are.
std::string_view Text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<std::shared_ptr<Asset>> DecodeTexture(std::string name, std::span<const std::uint8_t> bytes) {
  return Texture2D::Decode(std::move(name), bytes);
}
Result<std::shared_ptr<Asset>> DecodeSprite(std::string name, std::span<const std::uint8_t> bytes) {
  return Sprite::Decode(std::move(name), bytes);
}
Result<std::shared_ptr<Asset>> DecodeAudio(std::string name, std::span<const std::uint8_t> bytes) {
  return AudioClip::DecodeWav(std::move(name), bytes);
}
Result<std::shared_ptr<Asset>> DecodeTemplate(std::string name, std::span<const std::uint8_t> bytes) {
  return Template::Parse(AssetType::kTemplate, std::move(name), Text(bytes));
}
Result<std::shared_ptr<Asset>> DecodeScene(std::string name, std::span<const std::uint8_t> bytes) {
  return Template::Parse(AssetType::kScene, std::move(name), Text(bytes));
}

// The count must match the list: a larger one would add a zeroed entry, whose null decoder would
// then be stored in the table.
constexpr std::array<detail::BuiltinDecoder, 5> kBuiltins{{
    {AssetType::kTexture, DecodeTexture},
    {AssetType::kSprite, DecodeSprite},
    {AssetType::kAudio, DecodeAudio},
    {AssetType::kTemplate, DecodeTemplate},
    {AssetType::kScene, DecodeScene},
}};

}  // namespace

std::span<const detail::BuiltinDecoder> detail::BuiltinAssetDecoders() { return kBuiltins; }

Result<std::shared_ptr<Sprite>> Sprite::Decode(std::string name, std::span<const std::uint8_t> bytes) {
  // Captures name by reference, so name may be moved only after the last failure check.
  auto fail = [&](const std::string& why, StatusCode code = StatusCode::kDamaged) {
    return Status(code, "Sprite.Decode(" + name + "): " + why);
  };
  rapidjson::Document doc;
  if (Status parsed = detail::ParseJson(Text(bytes), &doc); !parsed.ok()) return fail(parsed.detail());
  // FindMember may be called only on an object, so arrays and plain values are turned away first.
  if (!doc.IsObject()) return fail("not a JSON object");
  auto texture_member = doc.FindMember("texture");
  if (texture_member == doc.MemberEnd() || !texture_member->value.IsString()) return fail("\"texture\" must be a string");
  const std::string texture_name(texture_member->value.GetString(), texture_member->value.GetStringLength());
  // A missing asset and one of another type both give null here and are reported as not found.
  auto texture = std::dynamic_pointer_cast<Texture2D>(LookupAsset(texture_name, AssetType::kTexture));
  if (!texture) return fail("texture '" + texture_name + "' not found", StatusCode::kNotFound);

  Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  if (auto m = doc.FindMember("rect"); m != doc.MemberEnd()) {
    float r[4];
    if (!detail::ReadFloats(m->value, r, 4)) return fail("\"rect\" must be [x, y, width, height]");
    rect = {r[0], r[1], r[2], r[3]};
    // Edges may touch: in a 64x32 texture, [48, 0, 16, 32] ends at 64 and passes, while a width of
    // 17 ends at 65 and fails.
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.xMax() > texture->width() ||
        rect.yMax() > texture->height())
      return fail("\"rect\" leaves the " + std::to_string(texture->width()) + "x" + std::to_string(texture->height()) +
                  " texture");
  }
  Vec2 pivot{0.5f, 0.5f};
  if (auto m = doc.FindMember("pivot"); m != doc.MemberEnd()) {
    float p[2];
    if (!detail::ReadFloats(m->value, p, 2)) return fail("\"pivot\" must be [x, y]");
    pivot = {p[0], p[1]};
  }
  return std::make_shared<Sprite>(std::move(name), std::move(texture), rect, pivot);
}

}  // namespace torvo
