/*
 * Checks the stored state of the engine: key-value preferences, plain file operations and the JSON
 * package settings. The tests work on real files in a temporary folder, except where settings are
 * parsed straight from text. What was written is read back through a second object or a fresh
 * read, so a value that lived in memory alone would show. Write faults are injected for the length
 * of a scope, to see what an interrupted or refused write leaves on disk.
 */
#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/core/package_settings.h"
#include "torvo/core/preferences.h"
#include "torvo/files/files.h"

namespace torvo {
namespace {

TEST(PreferencesTest, ValuesSurviveReopen) {
  testing::TempDir dir;
  {
    // The block ends this object's life before the folder is opened again, so the values below
    // must come from storage. The string holds a tab, a line break, a backslash and non-ASCII
    // text, which a text format has to escape or carry unchanged.
    Preferences prefs(dir / "prefs");
    prefs.SetInt("UserAgreement", 1);
    prefs.SetString("UserID", "tab\there\nline \\ 用户");
    prefs.SetFloat("Volume", 0.25f);
    prefs.SetInt("Gone", 3);
    prefs.DeleteKey("Gone");
  }
  Preferences again(dir / "prefs");
  EXPECT_EQ(again.GetInt("UserAgreement"), 1);
  EXPECT_EQ(again.GetString("UserID"), "tab\there\nline \\ 用户");
  EXPECT_FLOAT_EQ(again.GetFloat("Volume"), 0.25f);
  EXPECT_FALSE(again.HasKey("Gone"));
  EXPECT_EQ(again.GetInt("Missing", 7), 7);
  EXPECT_EQ(again.GetString("UserAgreement", "x"), "x");  // wrong type reads as absent
}

TEST(FilesTest, InterruptedAtomicWriteLeavesOldFile) {
  testing::TempDir dir;
  auto target = dir / "Version";
  ASSERT_TRUE(files::WriteFileAtomic(target, std::string_view("old contents")));
  {
    // The fault applies while this object lives. The write must report failure and leave the
    // target's old contents whole.
    files::ScopedWriteFaults faults([](const auto&) { return files::WriteFault::kCrashBefore; });
    EXPECT_FALSE(files::WriteFileAtomic(target, std::string_view("new contents that never land")));
  }
  EXPECT_EQ(files::ReadText(target), "old contents");
  EXPECT_EQ(files::ListFolder(dir.path()).size(), 2u);  // the half-written temporary is left behind
  // The return value is the number of temporaries removed: one, from the interrupted write. The
  // real file stays.
  EXPECT_EQ(files::RemoveStaleTemporaries(dir.path()), 1);
  EXPECT_EQ(files::ListFolder(dir.path()), (std::vector<std::string>{"Version"}));
  {
    files::ScopedWriteFaults faults([](const auto&) { return files::WriteFault::kFail; });
    // A refused write comes back as a status whose detail names the file, so a log line tells
    // which write failed.
    auto r = files::WriteFileAtomic(target, std::string_view("x"));
    EXPECT_EQ(r.code(), StatusCode::kStorageFull);
    EXPECT_NE(r.detail().find("Version"), std::string::npos) << r;
  }
  EXPECT_EQ(files::ReadText(target), "old contents");
  ASSERT_TRUE(files::WriteFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(files::ReadText(target), "new");
}

TEST(FilesTest, ReadListAndDelete) {
  testing::TempDir dir;
  EXPECT_EQ(files::ReadAll(dir / "missing").status().code(), StatusCode::kNotFound);
  EXPECT_EQ(files::ReadAll(dir.path()).status().code(), StatusCode::kInvalidArgument);  // a folder is not a file
  // Writing does not create parent folders; CreateFolders has to come first.
  EXPECT_EQ(files::WriteFileAtomic(dir / "no/such/folder/x", std::string_view("x")).code(), StatusCode::kNotFound);
  ASSERT_TRUE(files::CreateFolders(dir / "a/b"));
  ASSERT_TRUE(files::WriteFileAtomic(dir / "a/b/x.bin", files::Bytes{1, 2, 3}));
  ASSERT_TRUE(files::WriteFileAtomic(dir / "a/y", std::string_view("")));
  // ListFolder gives the names one level down, folders included. ListFilesRecursive gives files
  // alone, with paths relative to the folder it was asked about.
  EXPECT_EQ(files::ListFolder(dir / "a"), (std::vector<std::string>{"b", "y"}));
  EXPECT_EQ(files::ListFilesRecursive(dir.path()), (std::vector<std::string>{"a/b/x.bin", "a/y"}));
  EXPECT_EQ(files::ReadAll(dir / "a/b/x.bin"), (files::Bytes{1, 2, 3}));
  EXPECT_EQ(files::FileSize(dir / "a/b/x.bin"), 3);
  EXPECT_TRUE(files::Delete(dir / "a/y"));
  // Deleting a file that is already gone still counts as success, so callers need no check
  // beforehand.
  EXPECT_TRUE(files::Delete(dir / "a/y"));
  EXPECT_FALSE(files::Exists(dir / "a/y"));
}

}  // namespace
}  // namespace torvo

namespace torvo {
namespace {

TEST(PackageSettingsTest, RoundTripAndTypedReads) {
  auto s = PackageSettings::Parse(R"({"build": {"ChannelStatus": 5, "IsLog": true, "SdkDir": "x"},
      "config": {"XorTable": [1, 2, 255], "Bases": ["http://a", "http://b"]}})");
  ASSERT_TRUE(s) << s.status();
  EXPECT_EQ(s->GetInt("build", "ChannelStatus"), 5);
  EXPECT_TRUE(s->GetBool("build", "IsLog"));
  EXPECT_EQ(s->GetString("build", "SdkDir"), "x");
  EXPECT_EQ(s->GetString("build", "ChannelStatus", "none"), "none");  // wrong type: fallback
  EXPECT_EQ(s->GetIntList("config", "XorTable"), (std::vector<std::int64_t>{1, 2, 255}));
  EXPECT_EQ(s->GetStringList("config", "Bases"), (std::vector<std::string>{"http://a", "http://b"}));
  // Comparing the two serialised texts needs ToJson to give the same output for equal settings.
  auto again = PackageSettings::Parse(s->ToJson());
  ASSERT_TRUE(again) << again.status();
  EXPECT_EQ(again->ToJson(), s->ToJson());
}

TEST(PackageSettingsTest, BadTextNamesTheLine) {
  auto bad = PackageSettings::Parse("{\n\"build\": {\n\"a\": }\n}");
  EXPECT_EQ(bad.status().code(), StatusCode::kDamaged);
  EXPECT_EQ(bad.status().detail().rfind("line 3:", 0), 0u) << bad.status();
  // The shape is exactly two levels deep: a section must be an object, and a value inside a
  // section must not be one.
  EXPECT_FALSE(PackageSettings::Parse(R"({"build": 3})"));
  EXPECT_FALSE(PackageSettings::Parse(R"({"build": {"a": {"nested": 1}}})"));
  testing::TempDir dir;
  auto missing = PackageSettings::Load(dir / "package-settings.json");
  EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(missing.status().detail(), "cannot read " + (dir / "package-settings.json").string());
}

}  // namespace
}  // namespace torvo
