/*
 * Tests texture and sprite decoding, mostly on image files that stb encodes in memory. Row order
 * is the main rule: the writers here are given the top row first, while Texture2D keeps the bottom
 * row first, so row y of the source is row height - 1 - y of the texture. Damaged input has to
 * come back as a status whose text starts with the failing call. Sprites take their texture from
 * the asset lookup scope that is active while they are decoded.
 */
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "torvo/assets/texture.h"

namespace torvo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Writer = int (*)(stbi_write_func*, void*, int, int, int, const void*);

// Matches stb's write callback, with the Bytes to fill as context. It appends because stb may hand
// over one file in several calls.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// RGBA rows top first, as image files store them.
Bytes WritePng(int w, int h, const std::vector<std::uint8_t>& rgba) {
  Bytes out;
  // The last argument is the row stride in bytes: four per pixel and no padding.
  stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}
int WriteBmp(stbi_write_func* f, void* c, int w, int h, int comp, const void* data) {
  return stbi_write_bmp_to_func(f, c, w, h, comp, data);
}
// Fixes the quality at 95, since the Writer signature has no place for it.
int WriteJpg(stbi_write_func* f, void* c, int w, int h, int comp, const void* data) {
  return stbi_write_jpg_to_func(f, c, w, h, comp, data, 95);
}

// Reads the stored bytes directly, with y = 0 as the bottom row. In a 2 pixel wide texture, (1, 1)
// starts at byte (1 * 2 + 1) * 4 = 12. The cast widens before multiplying; x and y are not checked
// here.
std::vector<std::uint8_t> Pixel(const Texture2D& t, int x, int y) {
  const auto* p = &t.pixels()[(static_cast<std::size_t>(y) * t.width() + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// A 2x2 file: top row red, green; bottom row blue, white (half transparent).
const std::vector<std::uint8_t> kTopFirst = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

TEST(TextureTest, DecodeStoresTheBottomRowFirst) {
  auto decoded = Texture2D::Decode("quad", WritePng(2, 2, kTopFirst));
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  auto t = *decoded;
  EXPECT_EQ(t->width(), 2);
  EXPECT_EQ(t->height(), 2);
  EXPECT_EQ(Pixel(*t, 0, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));  // the file's top-left
  EXPECT_EQ(Pixel(*t, 1, 1), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(Pixel(*t, 0, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(*t, 1, 0), (std::vector<std::uint8_t>{255, 255, 255, 128}));
  // GetPixel must count rows from the bottom as well, so red from the file's top-left is at (0,
  // 1).
  EXPECT_EQ(t->GetPixel(0, 1), Color::Red());
}

TEST(TextureTest, PngEncodeDecodeRoundTripIsExact) {
  // Different width and height expose swapped dimensions, and the six pixels all differ. Alpha
  // runs over 40, 110 and 180, so colours changed by transparency would not compare equal.
  Texture2D t("grid", 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) t.SetPixel(x, y, Color::FromBytes(x * 80, y * 200, 17 * (x + y), 40 + x * 70));
  const Bytes png = t.EncodeToPNG();

  // The file itself is top row first: its first pixel is our (0, height - 1).
  int w = 0, h = 0, comp = 0;
  // Decodes with stb alone, so a flip missing from both EncodeToPNG and Decode cannot cancel out
  // unseen. The buffer belongs to stb and is released with stbi_image_free.
  stbi_uc* raw = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &comp, 4);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(raw, raw + 4), Pixel(t, 0, 1));
  stbi_image_free(raw);

  auto decoded = Texture2D::Decode("grid", png);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  auto back = *decoded;
  EXPECT_EQ(back->width(), 3);
  EXPECT_EQ(back->height(), 2);
  EXPECT_EQ(back->pixels(), t.pixels());
}

TEST(TextureTest, DecodesBmpExactlyAndJpegClosely) {
  struct Case {
    const char* name;
    Writer write;
    int tolerance;
  };
  // 8x8, top half red, bottom half blue: big blocks so JPEG keeps them.
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool top = y < 4;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(top ? 255 : 0), 0, static_cast<std::uint8_t>(top ? 0 : 255)});
    }
  // BMP must match exactly; JPEG is lossy, so each channel may be off by up to 12.
  for (const Case& c : {Case{"bmp", WriteBmp, 0}, Case{"jpg", WriteJpg, 12}}) {
    SCOPED_TRACE(c.name);
    Bytes file;
    ASSERT_TRUE(c.write(Append, &file, 8, 8, 3, rgb.data()));
    auto decoded = Texture2D::Decode(c.name, file);
    ASSERT_TRUE(decoded.ok()) << decoded.status();
    auto t = *decoded;
    ASSERT_EQ(t->width(), 8);
    // Row 7 is the file's first row, so it must be red, and row 0 must be blue.
    const auto top = Pixel(*t, 0, 7), bottom = Pixel(*t, 7, 0);
    EXPECT_NEAR(top[0], 255, c.tolerance);
    EXPECT_NEAR(top[2], 0, c.tolerance);
    EXPECT_NEAR(bottom[0], 0, c.tolerance);
    EXPECT_NEAR(bottom[2], 255, c.tolerance);
    // The files have three channels; decoding fills in an opaque alpha.
    EXPECT_EQ(top[3], 255);
  }
}

TEST(TextureTest, DamagedFilesFailWithAnError) {
  const Bytes png = WritePng(2, 2, kTopFirst);
  std::vector<std::uint8_t> rgb(16 * 16 * 3, 90);
  Bytes jpg, bmp;
  WriteJpg(Append, &jpg, 16, 16, 3, rgb.data());
  WriteBmp(Append, &bmp, 16, 16, 3, rgb.data());
  // A PNG header claiming 100000 x 100000 pixels.
  Bytes huge = png;
  // PNG stores the width at byte 16 and the height at byte 20, high byte first: 0x000186A0 is
  // 100000. The decoder has to refuse such a size instead of allocating for it.
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"headerless TGA-like bytes", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0, 1, 2, 3, 4}},
      {"png signature only", Bytes(png.begin(), png.begin() + 8)},
      {"png cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"png too large", huge},
      {"jpeg cut short", Bytes(jpg.begin(), jpg.begin() + 40)},
      {"bmp cut short", Bytes(bmp.begin(), bmp.begin() + 60)},
  };
  // An empty file, a foreign one and a cut one all give the same code, kDamaged.
  for (const Case& c : cases) {
    auto t = Texture2D::Decode("bad", c.bytes);
    EXPECT_EQ(t.status().code(), StatusCode::kDamaged) << c.name << ": " << t.status();
    EXPECT_EQ(t.status().detail().rfind("Texture2D.Decode(bad): ", 0), 0u) << c.name;
  }
}

// With two texels the centres lie at u = 0.25 and 0.75. At u = 0.375 the position is 0.375 * 2 -
// 0.5 = 0.25, a quarter of the way from black to white. Beyond the outer centres the edge texel is
// used.
TEST(TextureTest, BilinearSamplesBetweenTexelCentres) {
  Texture2D t("ramp", 2, 1);
  t.SetPixel(0, 0, Color::Black());
  t.SetPixel(1, 0, Color::White());
  EXPECT_FLOAT_EQ(t.GetPixelBilinear(0.5f, 0.5f).r, 0.5f);
  EXPECT_FLOAT_EQ(t.GetPixelBilinear(0.375f, 0.5f).r, 0.25f);
  EXPECT_FLOAT_EQ(t.GetPixelBilinear(-3.0f, 0.5f).r, 0.0f);  // clamped
  EXPECT_FLOAT_EQ(t.GetPixelBilinear(1.0f, 0.5f).r, 1.0f);

  const auto before = t.revision();
  ASSERT_TRUE(t.Resize(4, 1));
  EXPECT_GT(t.revision(), before);
  std::vector<std::uint8_t> reds;
  for (int x = 0; x < 4; ++x) reds.push_back(Pixel(t, x, 0)[0]);
  // The new centres 0.125, 0.375, 0.625 and 0.875 sample the old ramp at 0, 0.25, 0.75 and 1;
  // times 255 and rounded, that is 0, 64, 191 and 255.
  EXPECT_EQ(reds, (std::vector<std::uint8_t>{0, 64, 191, 255}));
  // A refused size must leave the texture as it was, still 4 wide.
  EXPECT_FALSE(t.Resize(0, 5));
  EXPECT_EQ(t.width(), 4);
}

TEST(TextureTest, DecodeAssetReachesTheBuiltinDecoders) {
  auto asset = DecodeAsset(AssetType::kTexture, "quad", WritePng(2, 2, kTopFirst));
  ASSERT_TRUE(asset.ok()) << asset.status();
  ASSERT_TRUE(std::dynamic_pointer_cast<Texture2D>(*asset));
  EXPECT_EQ((*asset)->name(), "quad");
  auto bad = DecodeAsset(AssetType::kTexture, "bad", Bytes{1, 2, 3});
  EXPECT_EQ(bad.status().code(), StatusCode::kDamaged);
  EXPECT_NE(bad.status().detail().find("not a PNG, JPEG or BMP"), std::string::npos);
  // A tag nobody decodes is a failure too, never a null asset called success.
  auto unknown = DecodeAsset(static_cast<AssetType>(200), "x", Bytes{1});
  EXPECT_EQ(unknown.status().code(), StatusCode::kUnsupported);
  EXPECT_EQ(unknown.status().detail(), "no decoder for asset type unknown (x)");
}

TEST(SpriteTest, DecodeFindsItsTextureThroughTheInnermostLookup) {
  auto sheet = std::make_shared<Texture2D>("sheet", 8, 4);
  auto bytes = [](std::string_view json) { return Bytes(json.begin(), json.end()); };
  const Bytes good = bytes(R"({"texture": "sheet", "rect": [4, 0, 4, 4], "pivot": [0, 1]})");
  // Scopes nest: the one created last answers until it is destroyed, then the one before it is
  // active again.
  AssetLookupScope outer([&](std::string_view name, std::optional<AssetType> type) -> std::shared_ptr<Asset> {
    EXPECT_EQ(type, AssetType::kTexture);
    return name == "sheet" ? sheet : nullptr;
  });
  {
    AssetLookupScope inner([](std::string_view, std::optional<AssetType>) { return std::shared_ptr<Asset>(); });
    // The outer scope knows "sheet", yet the decode fails: a miss in the inner scope does not fall
    // through to the outer one.
    auto missing = DecodeAsset(AssetType::kSprite, "s", good);
    EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
    EXPECT_EQ(missing.status().detail(), "Sprite.Decode(s): texture 'sheet' not found");
  }
  auto decoded = DecodeAsset(AssetType::kSprite, "s", good);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  auto sprite = std::dynamic_pointer_cast<Sprite>(*decoded);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->texture(), sheet);
  // The rectangle ends at x = 4 + 4 = 8, exactly the sheet's width, which is still allowed. The
  // one below ends at 6 + 4 = 10 and is refused.
  EXPECT_EQ(sprite->rect(), (Rect{4, 0, 4, 4}));
  EXPECT_EQ(sprite->pivot(), Vec2(0, 1));
  auto outside = Sprite::Decode("s", bytes(R"({"texture": "sheet", "rect": [6, 0, 4, 4]})"));
  EXPECT_EQ(outside.status().code(), StatusCode::kDamaged);
  EXPECT_EQ(outside.status().detail(), "Sprite.Decode(s): \"rect\" leaves the 8x4 texture");
}

}  // namespace
}  // namespace torvo
