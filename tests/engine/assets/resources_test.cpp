/*
 * Fills a temporary folder with small images, sounds, text, sprites and templates, then loads them
 * through Resources by paths without extensions. The fixture's constructor writes the files before
 * each test, and the tests check which file a path and a requested type select, how long a loaded
 * object is shared, and which paths are refused. Later tests follow references between assets,
 * list whole folders, and step the world's frames until asynchronous requests finish.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/assets/audio_clip.h"
#include "torvo/assets/resources.h"
#include "torvo/assets/template.h"
#include "torvo/assets/texture.h"
#include "torvo/core/task.h"

namespace torvo {
namespace {

namespace fs = std::filesystem;

// Write callback for stb: context is the string that Png passes in. Appending keeps the pieces in
// order however many calls deliver them.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Png(int w, int h, std::uint8_t red) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 255);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red;
  std::string out;
  stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// 40 is the size after the first 8 of 48 bytes, and 0x40, 0x1F is 8000 with the low byte first.
// The first sample, 0x7FFF, is full scale and so decodes to 1.0.
std::string Wav() {
  // Mono, 8000 Hz, two samples.
  const unsigned char bytes[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                 'd', 'a', 't', 'a', 4, 0, 0, 0, 0xFF, 0x7F, 0, 0};
  // The length is given because the bytes contain zeros, which would end a string built from the
  // pointer alone.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Gives the prefab a component with an asset field to fill in, and later serves as the host that
// runs a task.
class Picture : public Component {
 public:
  std::shared_ptr<Sprite> sprite;
};

class ResourcesTest : public testing::WorldTest {
 protected:
  ResourcesTest() : resources_(dir_.path()) {
    // The prefab below refers to this type and its field by these names, so both strings must
    // match its JSON.
    ComponentRegistry::Register<Picture>("Picture").Field("sprite", &Picture::sprite);
    Write("CSWindow/Prefabs/HotFixView.prefab",
          R"({"roots": [{"name": "HotFixView", "components": [{"type": "Picture", "fields": {"sprite": {"asset": "CSWindow/Textures/bg"}}}],
                          "children": [{"name": "Logo"}]}]})");
    Write("CSWindow/Textures/bg.png", Png(4, 2, 10));
    Write("Sounds/beep.wav", Wav());
    Write("Data/config.json", R"({"plat_id": 3})");
    Write("Data/tree.json", R"({"roots": [{"name": "Tree"}]})");
    Write("Data/a.txt", "text of a");
    Write("Data/a.png", Png(1, 1, 20));
    Write("Atlas/icons.png", Png(8, 8, 30));
    // Shares the path "Atlas/icons" with the PNG, so only the requested type tells the two apart
    // when loading.
    Write("Atlas/icons.sprite", R"({"texture": "Atlas/icons", "rect": [0, 4, 4, 4], "pivot": [0, 0]})");
    Write("Atlas/more/star.png", Png(2, 2, 40));
    Write("Atlas/.hidden", "ignored");
    Write("Atlas/.cache/thumb.txt", "ignored");
  }

  void Write(const std::string& relative, const std::string& bytes) {
    // Parent folders are made on demand. Binary mode matters where text mode rewrites newlines,
    // which would corrupt the PNG and WAV bytes.
    const fs::path file = dir_.path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // Must stay declared before resources_: members are initialised in this order, and resources_ is
  // built from this folder's path.
  testing::TempDir dir_;
  Resources resources_;
};

TEST_F(ResourcesTest, LoadFindsAnyExtensionWithoutRegardToCase) {
  auto bg = resources_.Load<Texture2D>("CSWindow/Textures/bg");
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->name(), "bg");
  EXPECT_EQ(bg->width(), 4);
  EXPECT_TRUE(std::dynamic_pointer_cast<Template>(resources_.Load("cswindow/prefabs/hotfixview")));
  auto beep = resources_.Load<AudioClip>("Sounds/beep");
  ASSERT_TRUE(beep);
  EXPECT_EQ(beep->frequency(), 8000);
  EXPECT_FLOAT_EQ(beep->data()[0], 1.0f);

  auto config = std::dynamic_pointer_cast<TextAsset>(resources_.Load("Data/config"));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->text(), R"({"plat_id": 3})");
  EXPECT_TRUE(std::dynamic_pointer_cast<Template>(resources_.Load("Data/tree")));
  EXPECT_TRUE(resources_.Load<TextAsset>("Data/tree"));  // a template document still reads as text

  // Precedence: the image before the text; asking for text finds the text.
  EXPECT_TRUE(std::dynamic_pointer_cast<Texture2D>(resources_.Load("Data/a")));
  auto a = resources_.Load<TextAsset>("data/A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text(), "text of a");

  // Cached while held; a new object once let go.
  EXPECT_EQ(resources_.Load<Texture2D>("CSWindow/Textures/bg"), bg);
  // The id is saved before letting go because addresses prove nothing here: a new texture could be
  // placed where the old one was.
  const auto old_id = bg->instance_id();
  bg.reset();
  auto again = resources_.Load<Texture2D>("CSWindow/Textures/bg");
  ASSERT_TRUE(again);
  EXPECT_NE(again->instance_id(), old_id);

  EXPECT_EQ(resources_.Load("CSWindow/Textures/missing"), nullptr);
  EXPECT_EQ(resources_.Load("Nowhere/at/all"), nullptr);
  // An absent asset is a plain null with no error logged, unlike the malformed paths in the next
  // test.
  EXPECT_TRUE(log_.Texts(LogLevel::kError).empty());
}

TEST_F(ResourcesTest, PathsThatLeaveTheFolderAreRefused) {
  // Lands beside the temporary folder, so the file really exists and a null result for
  // "../outside" means refusal, not absence.
  Write("../outside.txt", "secret");
  for (const char* path : {"../outside", "/etc/passwd", "Data//a", "Data/./a", "Data\\a", ""}) {
    // Each path must log its message exactly once; without clearing, the counts would add up over
    // the loop.
    log_.Clear();
    EXPECT_EQ(resources_.Load(path), nullptr) << path;
    EXPECT_EQ(log_.Count("Resources.Load: bad resource path"), 1u) << path;
  }
  // The file lies outside dir_, so the test deletes it itself. EXPECT carries on after a failure,
  // so a failed check above does not skip this.
  fs::remove(dir_.path() / ".." / "outside.txt");
}

TEST_F(ResourcesTest, SpritesAndTemplatesResolveTheirReferencesInTheSameFolder) {
  auto icons = resources_.Load<Sprite>("Atlas/icons");
  ASSERT_TRUE(icons);
  EXPECT_EQ(icons->rect(), (Rect{0, 4, 4, 4}));
  EXPECT_EQ(icons->pivot(), Vec2(0, 0));
  // Compares pointers: the sprite must share the cached texture, not hold a second decoded copy.
  EXPECT_EQ(icons->texture(), resources_.Load<Texture2D>("Atlas/icons"));
  // Where only an image exists, a sprite is the whole texture.
  auto whole = resources_.Load<Sprite>("CSWindow/Textures/bg");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->rect(), (Rect{0, 0, 4, 2}));

  auto view = resources_.Load<Template>("CSWindow/Prefabs/HotFixView");
  ASSERT_TRUE(view);
  auto root = view->Instantiate(*world_);
  ASSERT_TRUE(root);
  auto picture = root->GetComponent<Picture>();
  // Stops the test on a missing component or an unresolved reference, before the next line
  // dereferences them.
  ASSERT_TRUE(picture && picture->sprite);
  EXPECT_EQ(picture->sprite->texture(), resources_.Load<Texture2D>("CSWindow/Textures/bg"));
  EXPECT_TRUE(root->transform().Find("Logo"));
}

TEST_F(ResourcesTest, LoadAllReturnsEverythingBelowAFolder) {
  auto names = [](const std::vector<std::shared_ptr<Asset>>& assets) {
    std::vector<std::string> out;
    for (const auto& a : assets) out.push_back(std::string(a->type_name()) + ":" + a->name());
    return out;
  };
  // Order counts in these comparisons. Listing the folder puts the texture from icons.png before
  // the sprite, while naming the path "Atlas/icons" puts the sprite first.
  EXPECT_EQ(names(resources_.LoadAll("atlas")),
            (std::vector<std::string>{"Texture2D:icons", "Sprite:icons", "Texture2D:star"}));
  EXPECT_EQ(names(resources_.LoadAll("Atlas/icons")), (std::vector<std::string>{"Sprite:icons", "Texture2D:icons"}));
  EXPECT_TRUE(resources_.LoadAll("Nothing").empty());
  // The empty path means the whole folder here, though Load refuses it. The ten are 2 in CSWindow,
  // 1 in Sounds, 4 in Data and 3 in Atlas; tree.json counts once although it can be read as two
  // types.
  EXPECT_EQ(resources_.LoadAll("").size(), 10u);  // the hidden file left out

  Write("Broken/bad.png", "not an image");
  Write("Broken/fine.txt", "ok");
  // One undecodable file is logged and left out; the rest of the folder still loads.
  EXPECT_EQ(names(resources_.LoadAll("Broken")), (std::vector<std::string>{"TextAsset:fine"}));
  EXPECT_EQ(log_.Count("bad.png: Texture2D.Decode(bad): not a PNG, JPEG or BMP file"), 1u);
}

// The request is taken by value so the suspended coroutine keeps it alive. out is a bare pointer,
// so its target must outlive the task.
Task AwaitLoad(std::shared_ptr<ResourceRequest> request, std::shared_ptr<Asset>* out) {
  co_await request;
  *out = request->asset();
}

TEST_F(ResourcesTest, RequestsFinishInALaterFrame) {
  auto host = world_->CreateObject("Host")->AddComponent<Picture>();
  std::shared_ptr<Asset> loaded;
  auto request = resources_.LoadAsync("Sounds/beep");
  host->StartTask(AwaitLoad(request, &loaded));
  EXPECT_FALSE(request->done());
  EXPECT_EQ(request->asset(), nullptr);
  auto all = resources_.LoadAllAsync("Atlas/more");
  auto missing = resources_.LoadAsync("Sounds/none");
  // One frame has to finish all three requests and also resume the waiting task, since loaded is
  // read straight afterwards.
  Step();
  EXPECT_TRUE(request->done());
  ASSERT_TRUE(std::dynamic_pointer_cast<AudioClip>(loaded));
  EXPECT_EQ(loaded, resources_.Load("Sounds/beep"));
  ASSERT_TRUE(all->done());
  ASSERT_EQ(all->assets().size(), 1u);
  EXPECT_EQ(all->asset()->name(), "star");
  EXPECT_TRUE(missing->done());
  // A failed load still counts as done, with a null asset, so code waiting on it is not left
  // hanging.
  EXPECT_EQ(missing->asset(), nullptr);
}

}  // namespace
}  // namespace torvo
