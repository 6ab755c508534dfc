// Imported models: the demo's figure into assets (and the committed copies of them), faulty
// glTF files refused by name, and the round trip through a bundle built by torvo-pack to a
// skinned, animated figure drawn on the GPU.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "gles_fixture.h"
#include "json_tree.h"
#include "model_import.h"
#include "torvo/assets/storage_name.h"
#include "test_world.h"
#include "torvo/anim/animation.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/template.h"
#include "torvo/files/files.h"
#include "torvo/render/render.h"

namespace torvo::pack {
namespace {

namespace fs = std::filesystem;

const fs::path kFigure = testing::SourceDir() / "demo/models/figure.gltf";
// The same model as one binary file.
const fs::path kBinaryFigure = testing::SourceDir() / "demo/models/figure.glb";

std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::shared_ptr<Asset> Decode(const ImportedAsset& a) {
  auto asset = DecodeAsset(a.type, fs::path(a.path).stem().string(), Span(a.bytes));
  EXPECT_TRUE(asset.ok()) << a.path << ": " << asset.status();
  return asset.value_or(nullptr);
}

TEST(ModelImportTest, TheDemoFigureBecomesAPrefabWithMeshesMaterialsAndClips) {
  RegisterRenderAssetDecoders();
  RegisterAnimationComponents();
  const ImportedModel model = ImportModel(kFigure, "role/");
  EXPECT_TRUE(model.warnings.empty()) << model.warnings.front();
  std::map<std::string, const ImportedAsset*> by_path;
  std::vector<std::string> paths;
  for (const auto& a : model.assets) {
    paths.push_back(a.path);
    by_path[a.path] = &a;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"figure.prefab", "figure/Sword.mesh", "figure/Body.mesh",
                                             "figure/Cloth.material", "figure/Skin.material", "figure/Steel.material",
                                             "figure/Swing.anim", "figure/Idle.anim"}));

  auto body = std::dynamic_pointer_cast<Mesh>(Decode(*by_path["figure/Body.mesh"]));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->submesh_count(), 2);             // cloth and skin primitives
  EXPECT_EQ(body->bind_poses.size(), 8u);          // the rig's joints
  EXPECT_EQ(body->bone_weights.size(), body->positions.size());
  // The bind pose of ArmR (joint 3) takes the shoulder at (-0.28, 1.6, 0) to its origin.
  const Vec3 shoulder = Vec3(body->bind_poses[3] * Vec4(-0.28f, 1.6f, 0.0f, 1.0f));
  EXPECT_NEAR(glm::length(shoulder), 0.0f, 1e-5f);
  // glTF's +z is our -z: the blade, forward along +z there, runs to z = -1 here.
  auto sword = std::dynamic_pointer_cast<Mesh>(Decode(*by_path["figure/Sword.mesh"]));
  ASSERT_TRUE(sword);
  EXPECT_NEAR(sword->bounds().min().z, -1.0f, 1e-5f);
  EXPECT_NEAR(sword->bounds().max().z, 0.1f, 1e-5f);
  EXPECT_TRUE(sword->bone_weights.empty());

  auto steel = std::dynamic_pointer_cast<Material>(Decode(*by_path["figure/Steel.material"]));
  ASSERT_TRUE(steel);
  EXPECT_EQ(steel->shader()->name(), "Torvo/Lit/Diffuse");
  EXPECT_NEAR(steel->GetColor("_Color").b, 0.97f, 1e-5f);

  auto swing = std::dynamic_pointer_cast<AnimationClip>(Decode(*by_path["figure/Swing.anim"]));
  ASSERT_TRUE(swing);
  EXPECT_EQ(swing->wrap_mode, AnimationWrapMode::kLoop);
  EXPECT_NEAR(swing->length(), 1.2f, 1e-6f);
  EXPECT_EQ(swing->curves().size(), 12u);  // three joints, four quaternion parts each
  ASSERT_EQ(swing->events().size(), 1u);
  EXPECT_EQ(swing->events()[0].function_name, "Hit");
  EXPECT_EQ(swing->events()[0].string_parameter, "sword");
  EXPECT_EQ(swing->curves()[0].path, "Hips/Spine/ArmR");

  const std::string& prefab = by_path["figure.prefab"]->bytes;
  for (const char* ref : {"\"role/figure/Body\"", "\"role/figure/Swing\"", "\"Hips/Spine/ArmR/HandR\""})
    EXPECT_NE(prefab.find(ref), std::string::npos) << ref;
}

// The figure the demo's scenes use was imported with `torvo-pack import`; what is committed
// must be what the importer makes of the committed glTF file today.
TEST(ModelImportTest, TheCommittedSceneAssetsAreAFreshImport) {
  const ImportedModel model = ImportModel(kFigure, "");
  for (const auto& a : model.assets) {
    const auto committed = files::ReadText(testing::SourceDir() / "demo/scenes" / a.path);
    ASSERT_TRUE(committed) << "demo/scenes/" << a.path << " is missing: run torvo-pack import (demo/README.md)";
    EXPECT_TRUE(*committed == a.bytes) << "demo/scenes/" << a.path << " is stale: run torvo-pack import (demo/README.md)";
  }
}

// The figure with the sword's trail (written by make_assets.py from the import) must be the
// committed import plus the trail and its rig, nothing else: a stale copy would show an old figure.
TEST(ModelImportTest, TheTrailBearingFigureIsTheImportPlusItsTrail) {
  auto read = [](const char* name) {
    rapidjson::Document d;
    const auto text = files::ReadText(testing::SourceDir() / "demo/scenes" / name);
    EXPECT_TRUE(text) << name;
    d.Parse<rapidjson::kParseCommentsFlag>(text.value_or("").c_str());
    EXPECT_FALSE(d.HasParseError()) << name;
    return d;
  };
  rapidjson::Document figure = read("figure.prefab"), trail = read("figure-trail.prefab");
  ASSERT_TRUE(figure.IsObject() && trail.IsObject());
  rapidjson::Value& root = trail["roots"][0];
  auto remove = [](rapidjson::Value& list, const char* key, const char* value) {
    for (auto it = list.Begin(); it != list.End(); ++it)
      if (it->HasMember(key) && (*it)[key] == value) {
        list.Erase(it);
        return true;
      }
    return false;
  };
  EXPECT_TRUE(remove(root["components"], "type", "WeaponTrailController"));
  EXPECT_TRUE(remove(root["children"], "name", "Trail"));
  EXPECT_TRUE(root == figure["roots"][0]) << "scenes/figure-trail.prefab is stale: run make_assets.py --pack (demo/README.md)";
}

TEST(ModelImportTest, FaultyFilesAreRefusedByName) {
  testing::TempDir dir;
  // One triangle: 3 positions (36 bytes) and 3 indices (6 bytes, padded to 8).
  std::string bin(44, '\0');
  const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), pos, sizeof pos);
  const std::uint16_t idx[3] = {0, 1, 2};
  std::memcpy(bin.data() + 36, idx, sizeof idx);
  ASSERT_TRUE(files::WriteFileAtomic(dir / "tri.bin", bin.data(), bin.size()));
  ASSERT_TRUE(files::WriteFileAtomic(dir.path().parent_path() / "outside.bin", bin.data(), bin.size()));
  auto model = [](const std::string& accessors, const std::string& buffer_uri = "tri.bin", const std::string& extra = "") {
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"name": "Tri", "mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
      "buffers": [{"byteLength": 44, "uri": ")" + buffer_uri + R"("}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8}],
      "accessors": )" + accessors + extra + "}";
  };
  const std::string good = R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                               {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])";
  struct Case {
    std::string json;
    std::string why;
  };
  const Case cases[] = {
      {"{not json", "not a glTF 2.0 model"},
      {model(good, "../outside.bin"), "outside the model's folder"},
      {model(R"([{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                 {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])"),
       "POSITION: accessor 0 runs past its buffer"},
      {model(R"([{"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                 {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}])"),
       "index 2 past its 2 vertices"},
      {model(R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                 {"bufferView": 1, "componentType": 5123, "count": 2, "type": "SCALAR"}])"),
       "2 indices are no whole triangles"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(files::WriteFileAtomic(dir / "tri.gltf", c.json.data(), c.json.size()));
    try {
      (void)ImportModel(dir / "tri.gltf", "");
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const PackError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("tri.gltf"), std::string::npos) << e.what();
    }
  }
  // The good triangle imports: a plain mesh with the default material.
  const std::string ok = model(good);
  ASSERT_TRUE(files::WriteFileAtomic(dir / "tri.gltf", ok.data(), ok.size()));
  const ImportedModel tri = ImportModel(dir / "tri.gltf", "");
  ASSERT_EQ(tri.assets.size(), 3u);
  EXPECT_EQ(tri.assets[1].path, "tri/Mesh0.mesh");
  EXPECT_EQ(tri.assets[2].path, "tri/Default.material");
}

// The binary file holds the same model: every asset comes out byte for byte as from the text file.
TEST(ModelImportTest, TheBinaryFigureGivesTheSameAssetsAsTheTextOne) {
  const ImportedModel text = ImportModel(kFigure, "role/");
  const ImportedModel binary = ImportModel(kBinaryFigure, "role/");
  EXPECT_TRUE(binary.warnings.empty()) << binary.warnings.front();
  ASSERT_EQ(binary.assets.size(), text.assets.size());
  for (std::size_t i = 0; i < text.assets.size(); ++i) {
    EXPECT_EQ(binary.assets[i].path, text.assets[i].path);
    EXPECT_EQ(binary.assets[i].type, text.assets[i].type);
    EXPECT_TRUE(binary.assets[i].bytes == text.assets[i].bytes) << text.assets[i].path;
  }
}

// Damaged binary files, made from the demo's: each refused with what is wrong, none read past
// its end (the sanitizers watch the reads).
TEST(ModelImportTest, DamagedBinaryFilesAreRefusedWithTheirFault) {
  testing::TempDir dir;
  const auto good = files::ReadAll(kBinaryFigure);
  ASSERT_TRUE(good.ok()) << good.status();
  auto le32 = [](const files::Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  auto put32 = [](files::Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
  const std::uint32_t json = le32(*good, 12);
  const std::size_t bin_at = 20 + json;
  ASSERT_EQ(std::memcmp(&(*good)[bin_at + 4], "BIN\0", 4), 0);
  struct Case {
    const char* what;
    std::function<void(files::Bytes&)> damage;
    std::string why;
  };
  const Case cases[] = {
      {"header only", [](files::Bytes& b) { b.resize(12); }, "the file has 12 bytes"},
      {"magic", [](files::Bytes& b) { b[3] = 'X'; }, "does not start with \"glTF\""},
      {"version", [&](files::Bytes& b) { put32(b, 4, 1); }, "binary glTF version 1 (2 is read)"},
      {"length", [&](files::Bytes& b) { put32(b, 8, le32(b, 8) + 4); }, "the header gives a length of"},
      {"cut short", [&](files::Bytes& b) { b.resize(b.size() - 4); }, "the header gives a length of"},
      {"JSON chunk type", [](files::Bytes& b) { b[16] = 'X'; }, "the first chunk is not the JSON chunk"},
      {"JSON chunk length", [&](files::Bytes& b) { put32(b, 12, 0xfffffff0u); }, "the JSON chunk's 4294967280 bytes run past"},
      // Past the end by exactly the chunk's own header, the buffer as long: the reader's own check
      // misses this one and copies 8 bytes from beyond the file.
      {"BIN chunk length",
       [&](files::Bytes& b) {
         const std::uint32_t length = le32(b, bin_at);
         std::string text(b.begin() + 20, b.begin() + static_cast<std::ptrdiff_t>(bin_at));
         const std::string from = "\"byteLength\":" + std::to_string(length) + "}]",
                           to = "\"byteLength\":" + std::to_string(length + 8) + "}]";
         const auto at = text.find(from);
         ASSERT_NE(at, std::string::npos);
         ASSERT_EQ(from.size(), to.size());
         std::copy(to.begin(), to.end(), b.begin() + 20 + static_cast<std::ptrdiff_t>(at));
         put32(b, bin_at, length + 8);
       },
       "the BIN chunk's 10632 bytes run past"},
      {"BIN chunk type", [&](files::Bytes& b) { b[bin_at + 4] = 'X'; }, "is not the BIN chunk"},
      {"BIN chunk header cut", [&](files::Bytes& b) { b.resize(bin_at + 4); put32(b, 8, static_cast<std::uint32_t>(b.size())); },
       "a chunk header is cut off"},
      {"BIN chunk left out",
       [&](files::Bytes& b) { b.resize(bin_at); put32(b, 8, static_cast<std::uint32_t>(b.size())); }, "not a glTF 2.0 model"},
      {"JSON", [](files::Bytes& b) { b[20] = 'x'; }, "not a glTF 2.0 model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::Bytes bytes = *good;
    c.damage(bytes);
    ASSERT_TRUE(files::WriteFileAtomic(dir / "bad.glb", bytes.data(), bytes.size()));
    try {
      (void)ImportModel(dir / "bad.glb", "");
      ADD_FAILURE() << "accepted";
    } catch (const PackError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.glb: not a glTF 2.0 model"), std::string::npos) << e.what();
    }
  }
}

// --- the round trip ----------------------------------------------------------------------------

struct RunResult {
  int rc = -1;
  std::string output;
};

RunResult Pack(const std::string& args) {
  RunResult r;
  FILE* pipe = popen(("'" TORVO_PACK_BINARY "' " + args + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, n);
  const int status = pclose(pipe);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class FigureRoundTripTest : public GlesTest, public ::testing::WithParamInterface<fs::path> {};

// Pixels that are not the camera's blue background.
int FigurePixels(const Texture2D& frame, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const Color c = frame.GetPixel(x, y);
      n += std::abs(c.r) + std::abs(c.g) + std::abs(c.b - 1.0f) > 0.15f;
    }
  return n;
}

// The figure as text and as one binary file, through the packer's build.
TEST_P(FigureRoundTripTest, ImportBundleLoadAndDrawTheSwingingFigure) {
  const fs::path& model = GetParam();
  RegisterAnimationComponents();
  RegisterRenderComponents();
  testing::TempDir dir;
  ASSERT_TRUE(files::CreateFolders(dir / "content/role"));
  fs::copy_file(model, dir / "content/role" / model.filename());
  const std::string project = R"({"content": "content", "bundles": [{"name": "role/figure", "folder": "role"}],
                                  "config": {"BundleKey": "TorvoFixtureBundleKey+0123456789Z"}})";
  ASSERT_TRUE(files::WriteFileAtomic(dir / "project.json", project.data(), project.size()));
  const RunResult r = Pack("build '" + (dir / "project.json").string() + "' --out '" + (dir / "out").string() + "'");
  ASSERT_EQ(r.rc, 0) << r.output;

  auto bundle = AssetBundle::OpenFile((dir / "out/builtin" / StorageName("role/figure")).string());
  ASSERT_TRUE(bundle.ok()) << bundle.status();
  auto prefab = (*bundle)->LoadAsset("Assets/role/figure.prefab", AssetType::kTemplate);
  ASSERT_TRUE(prefab.ok()) << prefab.status();
  auto figure = std::static_pointer_cast<Template>(*prefab)->Instantiate(*world_);
  ASSERT_TRUE(figure);
  auto anim = figure->GetComponent<Animation>();
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->GetClipCount(), 2);
  auto skin = figure->GetComponentInChildren<SkinnedMeshRenderer>();
  ASSERT_TRUE(skin && skin->shared_mesh);
  EXPECT_EQ(skin->bones.size(), 8u);

  // The camera looks at the figure's chest from 4 units in front of it (the figure faces -z).
  auto cam = BlueCamera();
  cam->transform().set_position({0, 1.2f, -4});
  Step();
  ASSERT_TRUE(anim->IsPlaying("Swing"));  // the default clip plays by itself
  Step();
  auto rest = Read();
  // At 0.35 s the right arm (screen left of centre) is raised above the head.
  Step(1, 0.35);
  auto raised = Read();
  ASSERT_TRUE(rest && raised);
  EXPECT_GT(FigurePixels(*rest, 24, 8, 40, 30), 40) << "the body is drawn";
  const int above_rest = FigurePixels(*rest, 24, 33, 31, 40);
  const int above_raised = FigurePixels(*raised, 24, 33, 31, 40);
  EXPECT_EQ(above_rest, 0);
  EXPECT_GT(above_raised, 3) << "the skinned arm follows its bone on the GPU";
}
INSTANTIATE_TEST_SUITE_P(TextAndBinary, FigureRoundTripTest, ::testing::Values(kFigure, kBinaryFigure),
                         [](const auto& info) { return info.param.extension() == ".glb" ? "glb" : "gltf"; });

}  // namespace
}  // namespace torvo::pack
