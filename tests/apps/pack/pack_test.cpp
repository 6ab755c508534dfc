/*
 * Drives the packer mostly from outside: it runs the pack binary through a shell, then reads back
 * the folders that the binary wrote. The fixture suite builds the sample project once, and its
 * tests read that shared output, each checking the saved exit code first. The other build tests
 * write small projects into temporary folders and look at the exit code, the messages and the
 * files. A few checks call the library directly, for storage names, glob matching, bundles,
 * settings and layers, and the md5sum tool serves as an independent reference for digests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crypto.h"
#include "glob.h"
#include "test_world.h"
#include "torvo/assets/bundle.h"
#include "torvo/core/layers.h"
#include "torvo/core/package_settings.h"
#include "torvo/files/files.h"

namespace torvo::pack {
namespace {

namespace fs = std::filesystem;

// rc keeps -1 when the pipe could not be opened or the command did not exit normally, for example
// when a signal ended it. A test that expects 0 or 1 therefore fails in those cases too.
struct RunResult {
  int rc = -1;
  std::string output;  // stdout and stderr together
};

// Wraps a string as one shell word. Inside single quotes the shell treats all else literally, so a
// quote in the text has to close the word, add an escaped quote and open it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The redirection is appended to the end of the command, so in a pipeline it covers just the last
// program. In "printf version | md5sum" the error text of md5sum is captured and that of printf is
// not.
RunResult RunShell(const std::string& command) {
  RunResult r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  // Called after the output has been read to its end, so the child cannot block on a full pipe
  // while this side waits for it. The result is a wait status, not an exit code, and has to go
  // through the macros below.
  const int status = pclose(pipe);
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The binary's path is quoted here but args goes to the shell as it stands. Callers quote each
// path themselves and can add plain options after it.
RunResult Pack(const std::string& args) { return RunShell(Quote(TORVO_PACK_BINARY) + " " + args); }

// The coreutils digest, so the expected texts do not come from the code under test.
std::string Md5sum(const fs::path& file) { return RunShell("md5sum " + Quote(file.string())).output.substr(0, 32); }

// An empty item in the middle is kept, but nothing follows a final separator: "a,,b" gives three
// items and "a,b," gives two. That is why a text ending in a newline yields no extra empty line.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

// A failed read is recorded as a test failure but does not end the test; the caller goes on with
// empty bytes.
Bytes Read(const fs::path& file) {
  auto b = files::ReadAll(file);
  EXPECT_TRUE(b) << file;
  return b ? *b : Bytes{};
}

// The values of one line of a version file, whose form is name,md5,size,local with an optional
// fifth field, the mark. The name is the key of the map that holds these.
struct VersionLine {
  std::string md5;
  int size = 0;
  std::string local;
  std::string mark;
};
// Reads a version file written by the packer, checking its line form.
std::map<std::string, VersionLine> ReadVersion(const fs::path& file, const std::string& first_line) {
  const auto text = files::ReadText(file);
  EXPECT_TRUE(text) << file;
  if (!text) return {};
  // The form is strict: the last line is terminated as well, and line ends are a bare newline
  // without a carriage return.
  EXPECT_TRUE(text->ends_with("\n"));
  EXPECT_EQ(text->find('\r'), std::string::npos);
  const auto lines = Split(*text, '\n');
  // An empty file has no first line, so at() throws and gtest reports the exception as a failure.
  EXPECT_EQ(lines.at(0), first_line);
  std::map<std::string, VersionLine> out;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = Split(lines[i], ',');
    EXPECT_TRUE(f.size() == 4 || f.size() == 5) << lines[i];
    if (f.size() < 4) continue;
    // Keyed by storage name, so a name listed twice would collapse into one entry and show up as a
    // wrong count in the tests that compare sizes. A line with four fields gives an empty mark,
    // and so does one ending in a bare comma, since Split drops the empty last item.
    out[f[0]] = {f[1], std::stoi(f[2]), f[3], f.size() > 4 ? f[4] : ""};
  }
  return out;
}

// The 13 logical names of the built-in copy in the sample project. On disk they appear as the MD5
// that StorageName makes of them. The progress text "[13/13]" depends on this count, and the
// manifest test derives its bundle count from it.
const std::vector<std::string> kBuiltinFiles = {
    "streamingassets", "script/config.bytes", "script/lua.bytes", "font/base", "tex/atlas",
    "ui/common",       "ui/icons",            "ui/main",          "ui/old",    "scene/level1.torvo",
    "role/hero",       "role/weapon",         "newatlas/dynamic/items"};
// Plays two parts: a prefix put before a logical name, and the XOR key for the contents of some
// built-in files.
const std::string kKey = "mj_";
// Exactly 33 characters long, the length the packer insists on; the manual decipher loop below
// also has 33 written into it.
const std::string kBundleKey = "TorvoFixtureBundleKey+0123456789Z";

// Shares one build among its tests because building is the costly step. The tests must not change
// anything under out_, or the result of one would depend on the order they run in.
class PackFixtureTest : public ::testing::Test {
 protected:
  // Nothing is asserted here. The exit code and output are stored, and each test begins by
  // asserting rc is 0, so a failed build is reported with its output by the test that needed it.
  static void SetUpTestSuite() {
    out_ = std::make_unique<testing::TempDir>();
    const auto project = testing::SourceDir() / "tests/fixtures/content/project.json";
    build_ = Pack("build " + Quote(project.string()) + " --out " + Quote(out_->path().string()));
  }
  // Ends the temporary folder with the suite instead of leaving it to the destruction of statics
  // at program exit.
  static void TearDownTestSuite() { out_.reset(); }
  static fs::path Builtin(const std::string& name) { return out_->path() / "builtin" / name; }
  static fs::path Server(const std::string& name) { return out_->path() / "server" / name; }

  // Static because SetUpTestSuite runs without a test object and gtest makes a new one for each
  // test. The pointer lets the folder be created at suite start, not at program load.
  static std::unique_ptr<testing::TempDir> out_;
  static RunResult build_;
};
std::unique_ptr<testing::TempDir> PackFixtureTest::out_;
RunResult PackFixtureTest::build_;

TEST(PackHelpersTest, StorageNameIsTheMd5OfTheLowerCasedName) {
  // printf adds no newline. With echo the digest would cover "version\n" and differ. The first 32
  // characters are the hex digest; md5sum prints a file name after it.
  const std::string expected = RunShell("printf version | md5sum").output.substr(0, 32);
  // Guards the reference itself: if md5sum could not run, the comparison below would be made
  // against an error text.
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(StorageName("Version"), expected);
  EXPECT_EQ(Pack("storage-name Version").output, expected + "\n");
  EXPECT_EQ(StorageName("UI/Main"), RunShell("printf ui/main | md5sum").output.substr(0, 32));
}

TEST(PackHelpersTest, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"ui/*", "ui/a.txt", true},        {"ui/*", "ui/x/a.txt", false},    {"ui/**", "ui/x/a.txt", true},
      {"**/a.txt", "a.txt", true},       {"**/a.txt", "x/y/a.txt", true},  {"ui/?.txt", "ui/a.txt", true},
      {"ui/?.txt", "ui/ab.txt", false},  {"*.png", "x/a.png", false},      {"script/*.bytes", "script/lua.bytes", true},
      {"ui/main", "ui/main2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(GlobMatch(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

TEST_F(PackFixtureTest, WritesBothFolders) {
  ASSERT_EQ(build_.rc, 0) << build_.output;
  EXPECT_NE(build_.output.find("[13/13]"), std::string::npos) << build_.output;
  for (const char* name : {"package-settings.json", "mj_Loading1.png", "mj_HotFixLogo.png", "mj_AppConfig",
                           "ServerConfig", "Resources/CSWindow/Prefabs/HotFixView.prefab"})
    EXPECT_TRUE(files::IsFile(Builtin(name))) << name;
  // The prefixed copy takes the place of the plain name; the two do not exist side by side.
  EXPECT_FALSE(files::Exists(Builtin("Loading1.png")));
  for (const auto& f : kBuiltinFiles) {
    // These five files are stored under the digest of the prefixed name, for instance
    // StorageName("mj_ui/common"). The rest keep the digest of the plain name, and for the five
    // the plain form must be absent.
    const bool alternate = f == "ui/common" || f == "role/hero" || f == "streamingassets" || f.starts_with("script/");
    EXPECT_TRUE(files::IsFile(Builtin(StorageName(alternate ? kKey + f : f)))) << f;
    if (alternate) {
      EXPECT_FALSE(files::Exists(Builtin(StorageName(f)))) << f;
    }
  }
  auto settings = PackageSettings::Load(Builtin("package-settings.json"));
  ASSERT_TRUE(settings) << settings.status();
  EXPECT_EQ(settings->GetInt("build", "ResVersion"), 1000009);
  EXPECT_EQ(settings->GetString("build", "KeyMaJia"), kKey);
  EXPECT_EQ(settings->GetString("config", "BundleKey"), kBundleKey);
  // 255 is also the table length that the packer demands when a project supplies its own XorTable.
  EXPECT_EQ(settings->GetIntList("config", "XorTable").size(), 255u);
}

TEST_F(PackFixtureTest, BuiltinVersionFileMatchesTheFiles) {
  ASSERT_EQ(build_.rc, 0) << build_.output;
  // The version file is itself stored under a prefixed name: StorageName lower-cases "mj_Version"
  // and hashes the result. The header inside still carries the plain resource version.
  const auto lines = ReadVersion(Builtin(StorageName(kKey + "Version")), "1000009,True");
  ASSERT_EQ(lines.size(), kBuiltinFiles.size());
  // The names whose fourth field is "True". Being local is independent of the mark: ui/common is
  // marked yet not local, ui/main is local yet not marked.
  const std::set<std::string> local = {"streamingassets", "script/config.bytes", "script/lua.bytes", "ui/main"};
  for (const auto& f : kBuiltinFiles) {
    SCOPED_TRACE(f);
    // Version lines use the digest of the plain name even for files whose built-in copy lies under
    // the prefixed one. Looking up the prefixed digest here would find nothing.
    const std::string name = StorageName(f);
    ASSERT_TRUE(lines.contains(name));
    const auto& line = lines.at(name);
    const bool marked = f == "ui/common" || f == "role/hero";
    EXPECT_EQ(line.mark, marked ? "1" : "");
    EXPECT_EQ(line.local, local.contains(f) ? "True" : "False");
    // The server copy carries the digest in its name and is the ordinary form of the file.
    const fs::path server = Server(name + "_" + line.md5);
    ASSERT_TRUE(files::IsFile(server));
    EXPECT_EQ(Md5sum(server), line.md5);
    EXPECT_EQ(files::FileSize(server), line.size);
    // Having a prefixed name and being enciphered with kKey are separate matters. The script
    // bundles get the name but not this XOR, because they are already enciphered with the bundle
    // key in both copies.
    const bool alt_name = marked || f == "streamingassets" || f.starts_with("script/");
    Bytes builtin = Read(Builtin(StorageName(alt_name ? kKey + f : f)));
    // XOR is its own inverse, so applying the key once more yields the server's bytes. Files
    // outside this condition must equal the server copy as they are.
    if (marked || f == "streamingassets") XorWithKey(builtin, kKey);
    EXPECT_EQ(builtin, Read(server));
  }
}

TEST_F(PackFixtureTest, ServerVersionHasTheChanges) {
  ASSERT_EQ(build_.rc, 0) << build_.output;
  // The server folder holds a version file for each resource version, named with the version
  // number as suffix, where data files have their MD5 as suffix.
  const auto v9 = ReadVersion(Server(StorageName("Version") + "_1000009"), "1000009,True");
  const auto v10 = ReadVersion(Server(StorageName("Version") + "_1000010"), "1000010,True");
  // Returns a marker for an unlisted name, so that a removed or added bundle can be tested by
  // comparison and without an exception from at().
  auto md5 = [](const auto& lines, const std::string& f) {
    auto it = lines.find(StorageName(f));
    return it == lines.end() ? std::string("absent") : it->second.md5;
  };
  for (const char* same : {"ui/common", "tex/atlas", "script/config.bytes", "role/weapon"})
    EXPECT_EQ(md5(v9, same), md5(v10, same)) << same;
  for (const char* changed : {"ui/main", "role/hero", "script/lua.bytes", "streamingassets"})
    EXPECT_NE(md5(v9, changed), md5(v10, changed)) << changed;
  // The later version drops ui/old and gains ui/shop, so the number of files stays at 13, as the
  // inspect test expects.
  EXPECT_EQ(md5(v10, "ui/old"), "absent");
  ASSERT_NE(md5(v10, "ui/shop"), "absent");
  EXPECT_EQ(v10.at(StorageName("ui/shop")).local, "True");
  EXPECT_EQ(v10.at(StorageName("role/hero")).local, "False");
  for (const auto& [name, line] : v10) {
    EXPECT_EQ(line.mark, "") << name;  // alternate-package marks belong to the built-in copy
    // Covers unchanged files too: a version file is complete in itself, and each of its lines must
    // lead to a file in the server folder.
    EXPECT_TRUE(files::IsFile(Server(name + "_" + line.md5))) << name;
  }
}

TEST_F(PackFixtureTest, ScriptBundlesDecipherWithTheBundleKey) {
  ASSERT_EQ(build_.rc, 0) << build_.output;
  struct Case {
    std::string file, asset, text;
  } cases[] = {{"script/lua.bytes", "Assets/Script/Lua/Launch.bytes", "start 1000009"},
               {"script/config.bytes", "Assets/Script/Config/Items.bytes", "1,sword"}};
  for (const auto& c : cases) {
    // Script bundles need the bundle key alone. The prefix is part of the name here and has no
    // effect on the bytes.
    Bytes bytes = Read(Builtin(StorageName(kKey + c.file)));
    // The cipher by hand: byte i XOR key[i mod 33].
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= static_cast<std::uint8_t>(kBundleKey[i % 33]);
    auto bundle = AssetBundle::OpenBytes(std::move(bytes));
    ASSERT_TRUE(bundle) << c.file << ": " << bundle.status();
    auto loaded = (*bundle)->LoadAsset(c.asset);
    // value_or turns a failed load into a null pointer, and the cast gives null for an asset of
    // another type. The single assertion below therefore catches both.
    auto text = std::dynamic_pointer_cast<TextAsset>(loaded.value_or(nullptr));
    ASSERT_TRUE(text) << loaded.status();
    EXPECT_NE(text->text().find(c.text), std::string::npos) << text->text();
  }
  // The server name contains the digest of the contents, so it has to be looked up in the version
  // file of 1000010 before the bundle can be opened.
  Bytes lua = Read(Server(StorageName("script/lua.bytes") + "_" +
                          ReadVersion(Server(StorageName("Version") + "_1000010"), "1000010,True")
                              .at(StorageName("script/lua.bytes"))
                              .md5));
  // Uses the library function where the loop above did the XOR by hand, so the two ways of
  // deciphering check each other.
  XorWithKey(lua, kBundleKey);
  auto bundle = AssetBundle::OpenBytes(std::move(lua)).value_or(nullptr);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"Assets/Script/Lua/Launch.bytes", "Assets/Script/Lua/net/util.bytes"}));
  // Finds the asset by its short name, while the loop above used full asset paths. The text
  // carries the resource version, which is why script/lua.bytes differs between the two versions.
  auto launch = std::dynamic_pointer_cast<TextAsset>(bundle->LoadAsset("Launch").value_or(nullptr));
  ASSERT_TRUE(launch);
  EXPECT_NE(launch->text().find("start 1000010"), std::string::npos);
}

TEST_F(PackFixtureTest, ManifestHoldsTheDependencyGraph) {
  ASSERT_EQ(build_.rc, 0) << build_.output;
  // The manifest bundle is enciphered with kKey in the built-in folder. The bundles opened further
  // down are neither marked nor scripts and can be opened directly from their files.
  Bytes bytes = Read(Builtin(StorageName(kKey + "streamingassets")));
  XorWithKey(bytes, kKey);
  auto bundle = AssetBundle::OpenBytes(std::move(bytes)).value_or(nullptr);
  ASSERT_TRUE(bundle);
  ASSERT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"AssetBundleManifest"});
  auto m = std::dynamic_pointer_cast<BundleManifest>(bundle->LoadAsset("AssetBundleManifest").value_or(nullptr));
  ASSERT_TRUE(m);
  using V = std::vector<std::string>;
  // ui/common's and ui/icons' dependency on tex/atlas comes from their sprites.
  EXPECT_EQ(m->GetDirectDependencies("ui/common"), (V{"font/base", "tex/atlas"}));
  // The comparison includes the order: bundles named by ui/main come first, then what those need
  // in turn. tex/atlas is reached through both ui/common and ui/icons but listed once.
  EXPECT_EQ(m->GetAllDependencies("ui/main"), (V{"ui/common", "ui/icons", "font/base", "tex/atlas"}));
  EXPECT_EQ(m->GetAllDependencies("scene/level1.torvo"),
            (V{"ui/main", "ui/common", "ui/icons", "font/base", "tex/atlas"}));
  // role/hero and role/weapon depend on each other. The walk must end in spite of the cycle and
  // must not list a bundle as its own dependency.
  EXPECT_EQ(m->GetAllDependencies("role/hero"), V{"role/weapon"});
  EXPECT_EQ(m->GetAllDependencies("role/weapon"), V{"role/hero"});
  // Three built-in files are not bundles of the manifest: streamingassets, which holds the
  // manifest, and the two script files. That leaves 10.
  EXPECT_EQ(m->GetAllAssetBundles().size(), kBuiltinFiles.size() - 3);

  // The sprites of ui/icons decode against the texture of its dependency tex/atlas.
  auto atlas = AssetBundle::OpenFile(Builtin(StorageName("tex/atlas")));
  // The atlas stays open in this local while the sprite is loaded below, so its texture is there
  // to be found.
  ASSERT_TRUE(atlas) << atlas.status();
  auto icons = AssetBundle::OpenFile(Builtin(StorageName("ui/icons")));
  ASSERT_TRUE(icons) << icons.status();
  auto coin = (*icons)->LoadAsset("coin");
  ASSERT_TRUE(coin) << coin.status();
  EXPECT_EQ((*coin)->asset_type(), AssetType::kSprite);

  auto scene = AssetBundle::OpenFile(Builtin(StorageName("scene/level1.torvo")));
  ASSERT_TRUE(scene) << scene.status();
  EXPECT_TRUE((*scene)->is_scene());
}

TEST_F(PackFixtureTest, InspectListsEntriesAndVersionLines) {
  ASSERT_EQ(build_.rc, 0) << build_.output;
  auto r = Pack("inspect " + Quote(Builtin(StorageName("newatlas/dynamic/items")).string()));
  EXPECT_EQ(r.rc, 0) << r.output;
  EXPECT_NE(r.output.find("2 entries"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Assets/newatlas/dynamic/items/shield.sprite  sprite  "), std::string::npos) << r.output;
  // The tool gets the bundle key because the built-in script file is still enciphered on disk.
  r = Pack("inspect " + Quote(Builtin(StorageName(kKey + "script/lua.bytes")).string()) + " --xor " + kBundleKey);
  EXPECT_NE(r.output.find("Assets/Script/Lua/Launch.bytes  text"), std::string::npos) << r.output;
  r = Pack("inspect " + Quote(Server(StorageName("Version") + "_1000010").string()));
  EXPECT_NE(r.output.find("ResVersion 1000010, IsResFull True"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("13 files"), std::string::npos) << r.output;
  // A file that exists but has neither known form is an error with exit code 1, not an empty
  // listing.
  r = Pack("inspect " + Quote(Builtin("mj_AppConfig").string()));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find("neither a bundle nor a version file"), std::string::npos) << r.output;
}

TEST(PackBuildTest, WithoutAlternateKeyFilesKeepTheirOrdinaryNames) {
  testing::TempDir out;
  const auto project = testing::SourceDir() / "tests/fixtures/content/project.json";
  auto r = Pack("build " + Quote(project.string()) + " --out " + Quote(out.path().string()) + " --alternate-key ''");
  ASSERT_EQ(r.rc, 0) << r.output;
  // With no prefix the version file is found under the digest of plain "Version".
  const auto lines = ReadVersion(out / ("builtin/" + StorageName("Version")), "1000009,True");
  EXPECT_EQ(lines.size(), kBuiltinFiles.size());
  for (const auto& [name, line] : lines) {
    EXPECT_EQ(line.mark, "") << name;
    // The name in a version line is now also the name on disk, and the bytes carry no extra XOR,
    // so the built-in file itself must hash to the listed MD5.
    EXPECT_EQ(Md5sum(out / ("builtin/" + name)), line.md5) << name;
  }
  EXPECT_TRUE(files::IsFile(out / "builtin/Loading1.png"));
}

TEST(PackBuildTest, WritesTheLayerTableThatThePlayerReadsBack) {
  testing::TempDir dir;
  // Layers can be given by name or by number within one pair: [31, "Ground"] means layers 31 and
  // 0. The project has no content, bundles or scripts, and must still build.
  const std::string project = R"({
    "config": {"BundleKey": ")" + kBundleKey + R"("},
    "layers": {"names": {"0": "Ground", "8": "Role", "31": "Sky"},
               "ignoreCollisions": [["Role", "Role"], [31, "Ground"]]}
  })";
  ASSERT_TRUE(files::WriteFileAtomic(dir / "project.json", project));
  auto r = Pack("build " + Quote((dir / "project.json").string()) + " --out " + Quote((dir / "out").string()));
  ASSERT_EQ(r.rc, 0) << r.output;
  auto settings = PackageSettings::Load(dir / "out/builtin/package-settings.json");
  ASSERT_TRUE(settings) << settings.status();
  // Filled from the packed settings and not from the project, so the test covers both the writing
  // and the reading side of the table.
  Layers layers;
  ASSERT_TRUE(layers.Load(*settings));
  EXPECT_EQ(layers.NameToLayer("Role"), 8);
  EXPECT_EQ(layers.LayerToName(31), "Sky");
  EXPECT_EQ(layers.NameToLayer("Default"), -1);  // layer 0 was renamed
  EXPECT_FALSE(layers.Collide(8, 8));
  // The pair was written once, as 31 then 0, and has to hold in both directions.
  EXPECT_FALSE(layers.Collide(0, 31));
  EXPECT_FALSE(layers.Collide(31, 0));
  EXPECT_TRUE(layers.Collide(8, 31));
  // One bit per layer, set where the two collide. Role ignores just itself, so bit 8 is clear and
  // the other 31 are set: 0xFFFFFEFF.
  EXPECT_EQ(layers.CollisionMask(8), ~(1u << 8));
}

TEST(PackBuildTest, BadProjectsNameFileAndLine) {
  testing::TempDir dir;
  // content and more hold the same relative path a/x.txt, which the case with two content folders
  // needs to provoke its clash.
  ASSERT_TRUE(files::CreateFolders(dir / "content/a"));
  ASSERT_TRUE(files::WriteFileAtomic(dir / "content/a/x.txt", std::string_view("x")));
  ASSERT_TRUE(files::CreateFolders(dir / "more/a"));
  ASSERT_TRUE(files::WriteFileAtomic(dir / "more/a/x.txt", std::string_view("y")));
  const std::string key = R"("config": {"BundleKey": ")" + kBundleKey + R"("})";
  struct Case {
    std::string json;
    // Begins with the line number where the error has one. The clash between two content folders
    // belongs to no single line, so its text starts with a space straight after the colon.
    std::string error;  // expected after "project.json:"
  } cases[] = {
      {"{\n  \"content\": \"content\",\n  \"bundles\": [\n}\n", "4: "},
      {"{\n" + key + ",\n  \"bundels\": []\n}\n", "3: unknown key \"bundels\" in the project"},
      {"{\n" + key + ",\n \"content\": \"content\",\n \"bundles\": [\n  {\"name\": \"UI\", \"folder\": \"a\"}]\n}",
       "5: bundle name \"UI\" must be lower case"},
      {"{\n" + key + ",\n \"content\": \"content\",\n \"bundles\": [\n  {\"name\": \"a\", \"folder\": \"a\",\n"
       "   \"dependencies\": [\"b\"]}]\n}",
       "5: bundle \"a\" depends on unknown bundle \"b\""},
      {"{\n \"content\": \"content\",\n \"config\": {\n  \"BundleKey\": \"short\"}\n}",
       "4: \"BundleKey\" must be 33 printable ASCII characters, not 5"},
      {"{\n" + key.substr(0, key.size() - 1) + ",\n  \"XorTable\": [1, 2]}\n}", "3: \"XorTable\" must have 255 entries"},
      {"{\n" + key + ",\n \"content\": \"content\",\n \"bundles\": [\n  {\"name\": \"a\", \"folder\": \"a\"},\n"
       "  {\"name\": \"b\", \"files\": [\"a/*.txt\"]}]\n}",
       "6: \"a/x.txt\" is assigned to both \"a\" and \"b\""},
      {"{\n" + key + ",\n \"build\": {\n  \"IsLog\": 1}\n}", "4: build setting \"IsLog\" must be a boolean"},
      {"{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}", "1: nested more than 64 levels deep"},
      {"{\n" + key + ",\n \"content\": [\"content\", \"more\"]\n}",
       " \"a/x.txt\" is in both content folders \"content\" and \"more\""},
      {"{\n" + key + ",\n \"layers\": {\"names\": {\n  \"32\": \"Sky\"}}\n}", "4: layer \"32\" must be a number 0 to 31"},
      {"{\n" + key + ",\n \"layers\": {\"names\": {\"8\": \"Role\", \"9\": \"Role\"}}\n}",
       "3: layer name \"Role\" is used by layer 8 too"},
      {"{\n" + key + ",\n \"layers\": {\"ignoreCollisions\": [\n  [\"Role\", 0]]}\n}", "4: no layer is named \"Role\""},
  };
  // An output folder that would replace a source folder is refused before anything is removed.
  ASSERT_TRUE(files::WriteFileAtomic(dir / "project.json", "{\"content\": \"builtin\", " + key + "}"));
  // With the project's own folder as --out, the packer's output folder builtin is the same path as
  // the content folder builtin.
  ASSERT_TRUE(files::CreateFolders(dir / "builtin"));
  auto r = Pack("build " + Quote((dir / "project.json").string()) + " --out " + Quote(dir.path().string()));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find("would overwrite the project's folder \"builtin\""), std::string::npos) << r.output;
  EXPECT_TRUE(files::IsDirectory(dir / "builtin"));

  for (const auto& c : cases) {
    // Replaces the project file of the previous case, so the cases share a folder but not their
    // JSON.
    ASSERT_TRUE(files::WriteFileAtomic(dir / "project.json", c.json));
    auto r = Pack("build " + Quote((dir / "project.json").string()) + " --out " + Quote((dir / "out").string()));
    EXPECT_EQ(r.rc, 1) << c.json;
    // The colon after the file name joins directly to the expected text, so a right message with a
    // wrong line number fails.
    EXPECT_NE(r.output.find("project.json:" + c.error), std::string::npos) << c.json << "\n-> " << r.output;
  }
}

// A typo in any Lua module stops the build with its file and line, before anything is written; a
// rebuild that changes a file under the same resource version warns, an identical one does not.
TEST(PackBuildTest, LuaSyntaxAndChangesUnderTheSameVersion) {
  testing::TempDir dir;
  ASSERT_TRUE(files::CreateFolders(dir / "lua/ui"));
  const std::string project = R"({"scripts": {"lua": "lua"}, "config": {"BundleKey": ")" + kBundleKey + R"("}})";
  ASSERT_TRUE(files::WriteFileAtomic(dir / "project.json", project));
  // An ASSERT in a lambda returns from the lambda, not from the test. A failed write is recorded
  // and the test carries on with the next statement.
  auto save = [&](const char* rel, std::string_view text) { ASSERT_TRUE(files::WriteFileAtomic(dir / rel, text)); };
  save("lua/Launch.lua", "function LaunchStart()\n  print('a'\nend\n");
  save("lua/ui/Login.lua", "local x = = 1\n");
  save("lua/ui/Fine.lua", "return {}\n");
  const std::string build = "build " + Quote((dir / "project.json").string()) + " --out " + Quote((dir / "out").string());
  auto r = Pack(build);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.output.find("2 Lua modules do not compile:\n" + (dir / "lua/Launch.lua").string() + ":3: "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\n" + (dir / "lua/ui/Login.lua").string() + ":1: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Fine.lua"), std::string::npos) << r.output;
  EXPECT_FALSE(files::Exists(dir / "out"));

  save("lua/Launch.lua", "function LaunchStart() end\n");
  save("lua/ui/Login.lua", "return 1\n");
  // Two builds of the same input: the first has nothing to compare with, the second compares with
  // the first and must stay silent. r holds the second result for the check below.
  ASSERT_EQ((r = Pack(build)).rc, 0) << r.output;
  ASSERT_EQ((r = Pack(build)).rc, 0) << r.output;
  EXPECT_EQ(r.output.find("changed since the last build"), std::string::npos) << r.output;
  save("lua/ui/Login.lua", "return 2\n");
  ASSERT_EQ((r = Pack(build)).rc, 0) << r.output;
  // The warning does not fail the build; rc was 0 above. The message names the bundle that
  // changed, not the Lua module.
  EXPECT_NE(r.output.find("warning: version 1000009: script/lua.bytes changed since the last build under the same "
                          "resource version"),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace torvo::pack
