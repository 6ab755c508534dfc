/*
 * Tests asset bundles: BundleWriter collects named entries, Finish() returns the bytes, and
 * AssetBundle opens them from memory or from a file. Many tests start from SmallBundle and use it
 * whole, cut short or edited. Separate checksums cover the header, the entry table and each
 * payload; Reseal renews them so that an edit gets past them to the range, size and LZ4 checks.
 * Other tests follow lifetimes: a text asset keeps the storage it views after its bundle is gone,
 * a template does not keep its bundle, and staged loads finish in a later Step().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/assets/bundle.h"
#include "torvo/assets/component_registry.h"
#include "torvo/assets/template.h"
#include "torvo/core/world.h"

namespace torvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A null asset or one of another type gives a marker text, so a failed load shows up as a plain
// mismatch instead of a crash.
std::string TextOf(const std::shared_ptr<Asset>& asset) {
  auto text = std::dynamic_pointer_cast<TextAsset>(asset);
  return text ? std::string(text->bytes()) : "<not text>";
}

// Builds the entries title, body and manifest in this order, which tests rely on when they use
// index 0, 1 or 2. The flag asks for compression of the body only; its run of 300 equal letters is
// what makes it shrink.
Bytes SmallBundle(bool lz4 = false) {
  BundleWriter w;
  EXPECT_TRUE(w.Add("Assets/ui/main/title.txt", AssetType::kText, "Main title"));
  EXPECT_TRUE(w.Add("Assets/ui/main/body.bytes", AssetType::kText, std::string(300, 'b') + "end", lz4));
  // ui/main needs ui/common directly and font/base only through it, so the direct and the full
  // dependency lists differ.
  BundleManifest m("AssetBundleManifest", {{"ui/main", {"ui/common"}, {"ui/common", "font/base"}}});
  EXPECT_TRUE(w.Add("AssetBundleManifest", AssetType::kManifest, m.ToJson()));
  return w.Finish();
}

// Recomputes every checksum of a bundle after a test has edited its table, so that the deeper
// checks (offsets, sizes, LZ4) are reached instead of the checksum test.
void Reseal(Bytes& b) {
  // These helpers put numbers together byte by byte, low byte first, so they depend neither on the
  // host's byte order nor on alignment.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
    return v;
  };
  auto put64 = [&](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto get64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
    return v;
  };
  // The entry count is at byte 16 and the table size at byte 20; the table itself starts at byte
  // 48. Both values may be the ones a test has just damaged, so the loop below checks against the
  // table's end as well as the count.
  const std::uint32_t count = u32(16), table = u32(20);
  std::size_t at = 48;
  for (std::uint32_t i = 0; i < count && at + 2 <= 48 + table; ++i) {
    const std::size_t name = b[at] | (b[at + 1] << 8);
    // A record is a two-byte name length, the name, two more bytes and then 32 fixed bytes:
    // offset, stored size, full size and checksum, eight bytes each.
    const std::size_t fixed = at + 2 + name + 2;
    if (fixed + 32 > 48 + table) break;
    const std::uint64_t off = get64(fixed), stored = get64(fixed + 8);
    // Comparing the offset first keeps the subtraction from wrapping below zero. An entry that
    // points outside the file keeps its old sum, as there are no bytes to add up.
    if (off <= b.size() && stored <= b.size() - off)
      put64(fixed + 24, BundleChecksum(std::span(b.data() + off, stored)));
    at = fixed + 32;
  }
  // The order matters: payload sums lie inside the table, and the table's sum lies inside the
  // header. Summing an outer part before the inner ones are written would leave it stale. The
  // table size is widened so that adding 48 cannot wrap.
  if (48 + std::size_t{table} <= b.size()) put64(24, BundleChecksum(std::span(b.data() + 48, table)));
  // The header sum covers bytes 0 to 39, including the table sum at 24, and stands right after
  // them at 40.
  put64(40, BundleChecksum(std::span(b.data(), 40)));
}

// Adds nothing of its own; the tests use the base fixture's world_, log_, persistent_ folder and
// Step().
class BundleTest : public testing::WorldTest {};

// Stored bundles carry these sums, so every code path of the checksum (vector widths, tails,
// unaligned starts) must give the values of the plain word-by-word definition.
TEST(BundleChecksumTest, KnownAnswers) {
  Bytes buf(5000);
  // As 131 is odd, the pattern repeats only after 256 bytes, so neighbouring bytes differ and a
  // swapped or skipped one changes the input.
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(i * 131 + 7);
  // Lengths 63, 64 and 65 stand around a 64-byte block, and offset 1 gives an unaligned start. The
  // empty range has a fixed sum too. A change to any of these values would make existing bundles
  // unreadable.
  const struct {
    std::size_t offset, size;
    std::uint64_t sum;
  } cases[] = {
      {0, 0, 0xad153d529958516cull},    {1, 1, 0x23d83d3cf70b6a42ull},    {1, 63, 0x93965ce5fc163af5ull},
      {0, 64, 0x2a9ba214e266c48cull},   {1, 65, 0xe41afefe1c706d09ull},   {1, 4096, 0x2a5f6ff4bc84240eull},
      {0, 4999, 0xc9db124ea0f2cd9cull},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BundleChecksum(std::span(buf).subspan(c.offset, c.size)), c.sum) << c.offset << "+" << c.size;
}

// Runs the same checks on a bundle opened from a file and from memory, after a look at the names
// the writer refuses: a repeated one and an empty one.
TEST_F(BundleTest, RoundTripFromFileAndBytes) {
  const Bytes bytes = SmallBundle();
  BundleWriter w;
  ASSERT_TRUE(w.Add("Assets/ui/main/title.txt", AssetType::kText, "x"));
  const Status twice = w.Add("Assets/ui/main/title.txt", AssetType::kText, "y");
  EXPECT_EQ(twice.code(), StatusCode::kInvalidArgument);
  EXPECT_NE(twice.detail().find("used twice"), std::string::npos) << twice;
  EXPECT_FALSE(w.Add("", AssetType::kText, "y"));

  const auto file = persistent_ / "b.bundle";
  ASSERT_TRUE(files::WriteFileAtomic(file, bytes));
  for (bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "file" : "bytes");
    auto opened = from_file ? AssetBundle::OpenFile(file) : AssetBundle::OpenBytes(bytes);
    ASSERT_TRUE(opened) << opened.status();
    const auto bundle = *opened;
    EXPECT_FALSE(bundle->is_scene());
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/ui/main/title.txt", "Assets/ui/main/body.bytes", "AssetBundleManifest"}));
    // Full entry name, the short name and the path without "Assets/" all find the entry.
    for (const char* name : {"Assets/ui/main/title.txt", "title", "ui/main/title"}) {
      auto a = bundle->LoadAsset(name);
      ASSERT_TRUE(a) << name << ": " << a.status();
      // The asset carries the short name, whichever form was used to ask for it.
      EXPECT_EQ((*a)->name(), "title");
      EXPECT_EQ(TextOf(*a), "Main title");
    }
    const auto missing = bundle->LoadAsset("missing");
    EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
    EXPECT_NE(missing.status().detail().find("no asset \"missing\""), std::string::npos) << missing.status();

    auto [all, failures] = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), 3u) << failures;
    // A Status counts as true when it is OK, so this line expects that nothing failed.
    EXPECT_TRUE(failures);
    // Assets come back in the order in which the entries were added.
    EXPECT_EQ(TextOf(all[1]), std::string(300, 'b') + "end");
    auto manifest = std::dynamic_pointer_cast<BundleManifest>(all[2]);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), std::vector<std::string>{"ui/main"});
    EXPECT_EQ(manifest->GetDirectDependencies("ui/main"), std::vector<std::string>{"ui/common"});
    EXPECT_EQ(manifest->GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common", "font/base"}));
    // An unknown bundle name gives an empty list, not an error.
    EXPECT_TRUE(manifest->GetAllDependencies("nope").empty());
  }
}

// Small files are read whole when opened, larger ones mapped (their header and table read
// apart, in one or two reads); a text asset views either and keeps it after the bundle is
// unloaded. A damaged table beyond the first read is caught like any other.
TEST_F(BundleTest, ReadWholeAndMappedFilesGiveTheSameAssets) {
  // The 64 entries of the last case are there for the table: with so many names it grows past what
  // the first read fetches.
  const struct {
    int entries;
    std::size_t size;
  } cases[] = {{1, 4096}, {1, 64 << 10}, {64, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " x " + std::to_string(c.size));
    BundleWriter w;
    std::vector<std::string> texts;
    for (int i = 0; i < c.entries; ++i) {
      // The letter changes from entry to entry and the last byte is a "!", so a wrong offset or a
      // lost final byte does not go unnoticed.
      texts.push_back(std::string(c.size - 1, static_cast<char>('a' + i % 26)) + "!");
      ASSERT_TRUE(w.Add("Assets/text/entry_" + std::to_string(i) + ".txt", AssetType::kText, texts.back()));
    }
    const auto file = persistent_ / ("bundle" + std::to_string(c.entries) + "x" + std::to_string(c.size));
    ASSERT_TRUE(w.WriteTo(file));
    auto opened = AssetBundle::OpenFile(file);
    ASSERT_TRUE(opened) << opened.status();
    auto bundle = *opened;
    auto [all, failures] = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), texts.size()) << failures;
    // The bundle is closed and released before any text is compared, so the assets must hold the
    // bytes they view themselves.
    bundle->Unload(false);
    bundle.reset();
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(TextOf(all[i]), texts[i]) << i;
  }
  // Takes up the file that the last case above wrote, so its name must follow the same pattern.
  auto read = files::ReadAll(persistent_ / "bundle64x1024");
  ASSERT_TRUE(read) << read.status();
  Bytes damaged = *read;  // byte 648 lies in the table, past the first read
  // A record takes 36 bytes plus its name, here 59 or 60, so the 64 records fill 3830 bytes and
  // byte 600 of the table lies well inside.
  damaged[48 + 600] ^= 1;
  ASSERT_TRUE(files::WriteFileAtomic(persistent_ / "damaged", damaged));
  const auto refused = AssetBundle::OpenFile(persistent_ / "damaged");
  EXPECT_EQ(refused.status().code(), StatusCode::kDamaged);
  EXPECT_NE(refused.status().detail().find("entry table checksum mismatch"), std::string::npos) << refused.status();
}

// The sprite and its texture are in different bundles. The sprite names the texture without
// "Assets/" and extension, and any open bundle may supply it.
TEST_F(BundleTest, AssetsReferToEachOtherAcrossOpenBundles) {
  auto png = files::ReadAll(testing::SourceDir() / "tests/fixtures/content/content/tex/atlas/atlas.png");
  ASSERT_TRUE(png);
  BundleWriter atlas;
  ASSERT_TRUE(atlas.Add("Assets/tex/atlas/atlas.png", AssetType::kTexture, *png));
  BundleWriter ui;
  ASSERT_TRUE(ui.Add("Assets/ui/frame.sprite", AssetType::kSprite,
                     std::string_view(R"({"texture": "tex/atlas/atlas", "rect": [0, 0, 2, 2]})")));
  auto ui_bundle = AssetBundle::OpenBytes(ui.Finish()).value_or(nullptr);
  ASSERT_TRUE(ui_bundle);
  // The failure must not be remembered: the same load succeeds below as soon as the atlas bundle
  // is open. Through a bundle, the missing texture is reported as kDamaged.
  const auto early = ui_bundle->LoadAsset("frame");  // its texture's bundle is not open yet
  EXPECT_EQ(early.status().code(), StatusCode::kDamaged);
  EXPECT_NE(early.status().detail().find("tex/atlas/atlas"), std::string::npos) << early.status();

  auto atlas_bundle = AssetBundle::OpenBytes(atlas.Finish()).value_or(nullptr);
  ASSERT_TRUE(atlas_bundle);
  auto sprite = ui_bundle->LoadAsset("frame").value_or(nullptr);
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->asset_type(), AssetType::kSprite);
  // A loaded asset is shared while it lives: the sprite's texture is the atlas bundle's.
  auto texture = atlas_bundle->LoadAsset("atlas", AssetType::kTexture).value_or(nullptr);
  ASSERT_TRUE(texture);
  // Pointer equality: the full name and the short name lead to the same live object.
  EXPECT_EQ(atlas_bundle->LoadAsset("Assets/tex/atlas/atlas.png"), texture);
  // A name that exists under another type counts as not found.
  EXPECT_EQ(atlas_bundle->LoadAsset("atlas", AssetType::kText).status().code(), StatusCode::kNotFound);

  // Unload(true) also destroys the loaded objects, so texture is a non-empty pointer to a
  // destroyed asset.
  atlas_bundle->Unload(true);
  EXPECT_TRUE(IsNull(texture));
  EXPECT_EQ(ui_bundle->LoadAsset("frame"), sprite);  // still alive, still the same object
  // This drops the last reference to the sprite. The bundle does not keep it alive, so the next
  // load has to decode again and can no longer find the texture.
  sprite.reset();
  EXPECT_FALSE(ui_bundle->LoadAsset("frame"));  // decoded anew, its texture is gone

}

class NoteHolder : public Component {
 public:
  std::shared_ptr<TextAsset> note;
};

// A template from a bundle finds the assets it names in that bundle when it is instantiated,
// after its own decode has ended, and holds the bundle no longer than the bundle is loaded.
TEST_F(BundleTest, TemplatesFindTheirBundlesAssetsWhenInstantiated) {
  // The registered name differs from the class name; the JSON below has to use the registered one.
  ComponentRegistry::Register<NoteHolder>("BundleTestNoteHolder").Field("note", &NoteHolder::note);
  BundleWriter w;
  ASSERT_TRUE(w.Add("Assets/ui/note.txt", AssetType::kText, "hello"));
  ASSERT_TRUE(w.Add("Assets/ui/panel.prefab", AssetType::kTemplate, std::string_view(R"({"roots": [{"name": "Panel",
      "components": [{"type": "BundleTestNoteHolder", "fields": {"note": {"asset": "ui/note"}}}]}]})")));
  auto bundle = AssetBundle::OpenBytes(w.Finish()).value_or(nullptr);
  ASSERT_TRUE(bundle);
  auto panel = std::dynamic_pointer_cast<Template>(bundle->LoadAsset("panel").value_or(nullptr));
  ASSERT_TRUE(panel);
  auto made = panel->Instantiate(*world_);
  ASSERT_TRUE(made);
  EXPECT_EQ(TextOf(made->GetComponent<NoteHolder>()->note), "hello");
  // Panel is still alive when the bundle is released. If the template's lookup held an owning
  // pointer to the bundle, weak would not expire.
  const std::weak_ptr<AssetBundle> weak = bundle;
  bundle->Unload(false);
  bundle.reset();
  EXPECT_TRUE(weak.expired());
}

// A bundle without entries is valid: it opens, keeps its scene flag and gives empty lists.
TEST_F(BundleTest, SceneFlagAndEmptyBundle) {
  BundleWriter w;
  w.set_scene(true);
  auto bundle = AssetBundle::OpenBytes(w.Finish()).value_or(nullptr);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->is_scene());
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_TRUE(bundle->LoadAllAssets().assets.empty());
}

TEST_F(BundleTest, Lz4EntriesShrinkAndRoundTrip) {
  auto bundle = AssetBundle::OpenBytes(SmallBundle(true)).value_or(nullptr);
  ASSERT_TRUE(bundle);
  const auto& body = bundle->entries()[1];
  EXPECT_TRUE(body.lz4);
  EXPECT_LT(body.stored_size, body.size);
  EXPECT_EQ(TextOf(bundle->LoadAsset("body").value_or(nullptr)), std::string(300, 'b') + "end");
  // Bytes that would not shrink are stored plain.
  EXPECT_FALSE(bundle->entries()[0].lz4);

  // Shows that ReadEntry checks the range of the entry it is given, since a caller can pass one
  // that never went through the checks at opening. An offset of 1 << 30 lies far outside this
  // small bundle.
  BundleEntry foreign = body;
  foreign.offset = 1u << 30;
  const auto outside = bundle->ReadEntry(foreign);
  EXPECT_EQ(outside.status().code(), StatusCode::kDamaged);
  EXPECT_NE(outside.status().detail().find("outside the bundle"), std::string::npos) << outside.status();
  const auto out = bundle->ReadEntry(body);
  ASSERT_TRUE(out) << out.status();
  // ReadEntry returns the unpacked bytes, so the length is the full size and not the smaller
  // stored size.
  EXPECT_EQ(out->size(), body.size);
}

TEST_F(BundleTest, StagedOpenAndLoadCompleteInALaterFrame) {
  const auto file = persistent_ / "b.bundle";
  ASSERT_TRUE(files::WriteFileAtomic(file, SmallBundle()));
  Step();
  auto open = AssetBundle::OpenFileAsync(file);
  // The request is not finished in the frame that made it, even for a tiny file; callers have to
  // wait at least one step.
  EXPECT_FALSE(open->done());
  Step();
  ASSERT_TRUE(open->done());
  auto bundle = open->bundle();
  ASSERT_TRUE(bundle) << open->status();

  struct Host : Component {};
  auto host = world_->CreateObject("host")->AddComponent<Host>();
  std::vector<std::string> seen;
  // The bundle is a parameter by value, so the coroutine frame owns it while the task is
  // suspended. The lambda captures nothing, since captures live in the lambda object and not in
  // the frame. The out vector is only referenced and must outlive the task.
  auto task = [](std::shared_ptr<AssetBundle> b, std::vector<std::string>& out) -> Task {
    auto one = b->LoadAssetAsync("title");
    co_await one;
    out.push_back(TextOf(one->asset()));
    auto all = b->LoadAllAssetsAsync();
    co_await all;
    out.push_back(std::to_string(all->all_assets().size()));
  };
  TaskHandle h = host->StartTask(task(bundle, seen));
  // The task stops at its first co_await. Each Step() then completes one request and runs the task
  // up to the next, so two steps are needed for the two loads.
  EXPECT_TRUE(seen.empty());
  Step();
  EXPECT_EQ(seen, std::vector<std::string>{"Main title"});
  Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"Main title", "3"}));
  EXPECT_TRUE(h.done());

  // A missing file is reported in the same way as success: the request is done after a step, with
  // a null bundle and the reason in its status.
  auto missing = AssetBundle::OpenFileAsync(persistent_ / "none");
  Step();
  ASSERT_TRUE(missing->done());
  EXPECT_FALSE(missing->bundle());
  EXPECT_EQ(missing->status().code(), StatusCode::kNotFound);
  EXPECT_NE(missing->status().detail().find("none"), std::string::npos);
}

TEST_F(BundleTest, UnloadWithAndWithoutObjects) {
  const auto file = persistent_ / "u.bundle";
  ASSERT_TRUE(files::WriteFileAtomic(file, SmallBundle()));
  for (bool from_file : {false, true}) {
    // Four runs: memory and file storage, each unloaded with and without the loaded objects.
    for (bool with_objects : {false, true}) {
      SCOPED_TRACE(std::string(from_file ? "file" : "bytes") + (with_objects ? ", with objects" : ""));
      auto bundle = (from_file ? AssetBundle::OpenFile(file) : AssetBundle::OpenBytes(SmallBundle())).value_or(nullptr);
      ASSERT_TRUE(bundle);
      auto title = bundle->LoadAsset("title").value_or(nullptr);
      auto all = bundle->LoadAllAssets().assets;  // body's bytes are first read after the bundle is gone
      // Still under way when the bundle is unloaded. It must finish in the next step all the same,
      // with no asset, so that a waiting task is not left hanging.
      auto pending = bundle->LoadAssetAsync("body");
      bundle->Unload(with_objects);
      EXPECT_TRUE(bundle->unloaded());
      // Only Unload(true) destroys what was loaded; after Unload(false) title stays a live asset.
      EXPECT_EQ(IsNull(title), with_objects);
      const auto after = bundle->LoadAsset("title");
      EXPECT_EQ(after.status().code(), StatusCode::kRefused);
      EXPECT_NE(after.status().detail().find("unloaded"), std::string::npos);
      Step();
      EXPECT_TRUE(pending->done());
      EXPECT_FALSE(pending->asset());
      // Unloading a second time must be harmless.
      bundle->Unload(with_objects);
      bundle.reset();
      // The objects hold the storage they view (the mapping, for a file) and stay readable.
      EXPECT_EQ(TextOf(title), "Main title");
      EXPECT_EQ(TextOf(all[1]), std::string(300, 'b') + "end");
    }
  }
}

TEST_F(BundleTest, EveryTruncationFailsToOpen) {
  const Bytes bytes = SmallBundle(true);
  // Tries each length from 0 up to one byte short of the whole, so cuts fall in the header, the
  // table and the payloads.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const auto opened = AssetBundle::OpenBytes(Bytes(bytes.begin(), bytes.begin() + n));
    EXPECT_EQ(opened.status().code(), StatusCode::kDamaged) << n;
    EXPECT_FALSE(opened.status().detail().empty());
  }
  Bytes padded = bytes;
  // One extra byte is refused as well: the size of the data has to match exactly, not merely
  // suffice.
  padded.push_back(0);
  EXPECT_FALSE(AssetBundle::OpenBytes(padded));
}

TEST_F(BundleTest, EveryFlippedBitIsCaught) {
  const Bytes bytes = SmallBundle(true);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Flips the lowest and the highest bit of each byte in turn. The flip may be caught on
    // opening, on loading or only when a text is checked, and any of the three counts.
    for (int bit : {0, 7}) {
      Bytes b = bytes;
      b[i] ^= static_cast<std::uint8_t>(1 << bit);
      auto opened = AssetBundle::OpenBytes(std::move(b));
      bool caught = !opened;
      if (opened) {
        auto loaded = (*opened)->LoadAllAssets();
        // A failed Status is false, so caught becomes true when at least one entry did not load.
        caught = !loaded.failures;
        for (const auto& asset : loaded.assets)
          if (auto text = std::dynamic_pointer_cast<TextAsset>(asset); text && text->damaged()) caught = true;
      }
      EXPECT_TRUE(caught) << "flip at " << i;
    }
  }
}

// A plain text entry is checked on the first read of its bytes, loaded alone or with the
// others: the damage is found once, and loads of the entry fail from then on.
TEST_F(BundleTest, DamagedTextFailsOnFirstRead) {
  Bytes bytes = SmallBundle();
  const std::string_view title = "Main title";
  // The entry's path contains "title" but not "Main title", so the search finds the payload and
  // not the table.
  const auto at = std::search(bytes.begin(), bytes.end(), title.begin(), title.end());
  ASSERT_NE(at, bytes.end());
  *at ^= 1;
  for (bool single : {true, false}) {
    SCOPED_TRACE(single ? "single load" : "load of all");
    // The second pass would otherwise count the line logged by the first.
    log_.Clear();
    auto bundle = AssetBundle::OpenBytes(bytes).value_or(nullptr);
    ASSERT_TRUE(bundle);
    std::shared_ptr<TextAsset> text;
    if (single) {
      // Loading succeeds in spite of the damage, because the payload has not been read yet; the
      // log is still clean of it below.
      auto one = bundle->LoadAsset("title");
      ASSERT_TRUE(one) << one.status();
      text = std::dynamic_pointer_cast<TextAsset>(*one);
    } else {
      auto [all, failures] = bundle->LoadAllAssets();
      ASSERT_EQ(all.size(), 3u) << failures;
      text = std::dynamic_pointer_cast<TextAsset>(all[0]);
      EXPECT_EQ(TextOf(all[1]), std::string(300, 'b') + "end");
    }
    ASSERT_TRUE(text);
    EXPECT_EQ(log_.Count("payload checksum mismatch"), 0u);
    // This is the first read. It runs the check, and a damaged text then reads as empty instead of
    // giving out wrong bytes.
    EXPECT_TRUE(text->text().empty());
    EXPECT_TRUE(text->damaged());
    // Exactly one line, although both text() and damaged() were called. The leading "bytes" stands
    // for a bundle opened from memory.
    EXPECT_EQ(log_.Count("bytes: Assets/ui/main/title.txt: payload checksum mismatch"), 1u);
    const auto again = bundle->LoadAsset("title");
    EXPECT_EQ(again.status().code(), StatusCode::kDamaged);
    EXPECT_NE(again.status().detail().find("title.txt: payload checksum mismatch"), std::string::npos) << again.status();
    const auto all_again = bundle->LoadAllAssets();
    // Only the damaged entry is left out; body and manifest still load.
    EXPECT_EQ(all_again.assets.size(), 2u);
    EXPECT_EQ(all_again.failures.code(), StatusCode::kDamaged);
    EXPECT_NE(all_again.failures.detail().find("payload checksum mismatch"), std::string::npos) << all_again.failures;
  }
}

// With checksums recomputed, damaged table fields reach the range and size checks; the
// sanitizers catch any read they let through.
TEST_F(BundleTest, ResealedDamageNeverReadsOutOfBounds) {
  const Bytes bytes = SmallBundle(true);
  // Reads only the low two bytes of the table size, which is enough for a table under 64 KiB.
  const std::size_t table_end = 48 + (bytes[20] | (bytes[21] << 8));
  int opened = 0;
  // Leaves the first eight bytes alone and then edits each remaining byte of the header and the
  // table, one at a time.
  for (std::size_t i = 8; i < table_end; ++i) {
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xff}, std::uint8_t{0x7f}, std::uint8_t{0x01}}) {
      Bytes b = bytes;
      b[i] = v;
      // Without this, the checksums would refuse nearly all of the edits before the deeper checks
      // were reached.
      Reseal(b);
      // Neither outcome is an error here: an edited bundle may be refused or may open. If it
      // opens, loading all entries drives the damaged fields through the read paths.
      if (auto bundle = AssetBundle::OpenBytes(std::move(b))) {
        ++opened;
        (*bundle)->LoadAllAssets();
      }
    }
  }
  EXPECT_GT(opened, 0);  // some edits (a type tag, a name byte) leave a valid bundle

  // An LZ4 payload that lies about its contents, resealed, fails on load with a clear error.
  Bytes b = bytes;
  auto bundle = AssetBundle::OpenBytes(b).value_or(nullptr);
  ASSERT_TRUE(bundle);
  // The entry belongs to the bundle opened from a copy, so b can be edited while body still gives
  // the right offset and length.
  const auto& body = bundle->entries()[1];
  ASSERT_TRUE(body.lz4);
  for (std::size_t k = 0; k < body.stored_size; ++k) b[body.offset + k] = 0xff;
  Reseal(b);
  auto damaged = AssetBundle::OpenBytes(std::move(b)).value_or(nullptr);
  // Opening succeeds, as the sizes are untouched and the sums are fresh; the payload is unpacked
  // only when the entry is loaded.
  ASSERT_TRUE(damaged);
  const auto lied = damaged->LoadAsset("body");
  EXPECT_EQ(lied.status().code(), StatusCode::kDamaged);
  EXPECT_NE(lied.status().detail().find("damaged LZ4 payload"), std::string::npos) << lied.status();

  // A declared size that LZ4 cannot reach from the stored bytes is refused before any load
  // allocates it.
  Bytes huge = bytes;
  const std::string name = "Assets/ui/main/body.bytes";
  const auto at = std::search(huge.begin(), huge.end(), name.begin(), name.end()) - huge.begin();
  // Steps over the name and the two bytes after it, then over offset and stored size, eight bytes
  // each, to reach the full size.
  const std::size_t size_field = static_cast<std::size_t>(at) + name.size() + 2 + 16;
  // Writes 1 << 30, one GiB, low byte first: the fourth byte becomes 0x40 and the others 0.
  for (int k = 0; k < 8; ++k) huge[size_field + k] = static_cast<std::uint8_t>((std::uint64_t{1} << 30) >> (8 * k));
  Reseal(huge);
  const auto too_big = AssetBundle::OpenBytes(std::move(huge));
  EXPECT_NE(too_big.status().detail().find("bad sizes"), std::string::npos) << too_big.status();
}

TEST_F(BundleTest, ForeignFilesAndBadManifests) {
  // At 72 bytes the data is longer than the 48-byte header, so it has to be refused for its
  // content and not for being too short.
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0');
  const auto foreign = AssetBundle::OpenBytes(Bytes(png.begin(), png.end()));
  EXPECT_EQ(foreign.status().code(), StatusCode::kDamaged);
  EXPECT_NE(foreign.status().detail().find("not a bundle"), std::string::npos) << foreign.status();
  // A path that exists but is a folder is told apart from one that does not exist:
  // kInvalidArgument here, kNotFound below.
  const auto folder = AssetBundle::OpenFile(persistent_.path());
  EXPECT_EQ(folder.status().code(), StatusCode::kInvalidArgument);
  EXPECT_NE(folder.status().detail().find("not a regular file"), std::string::npos) << folder.status();
  EXPECT_EQ(AssetBundle::OpenFile(persistent_ / "none").status().code(), StatusCode::kNotFound);

  // DecodeAsset can handle manifests only once their decoder is registered, so this has to come
  // before the loop.
  RegisterManifestDecoder();
  // Among the cases are a dependency that is a number, an entry without "all", and the name "a"
  // given twice with another between. The 100000 open brackets would exhaust the stack of a parser
  // that recurses without a depth limit.
  const std::vector<std::string> bad_manifests = {
      "{", "[]", R"({"bundles": []})", R"({"bundles": {"a": {"direct": [1], "all": []}}})",
      R"({"bundles": {"a": {"direct": []}}})", "{\"bundles\": " + std::string(100000, '['),
      R"({"bundles": {"a": {"direct": [], "all": []}, "b": {"direct": [], "all": []}, "a": {"direct": [], "all": []}}})"};
  for (const std::string& bad : bad_manifests) {
    const Bytes b(bad.begin(), bad.end());
    auto decoded = DecodeAsset(AssetType::kManifest, "m", b);
    EXPECT_EQ(decoded.status().code(), StatusCode::kDamaged) << bad;
    EXPECT_NE(decoded.status().detail().find("manifest m"), std::string::npos) << decoded.status();
  }
}

}  // namespace
}  // namespace torvo
