#include <gtest/gtest.h>

#include "test_world.h"
#include "torvo/core/preferences.h"
#include "torvo/io/files.h"

namespace torvo {
namespace {

TEST(PreferencesTest, ValuesSurviveReopen) {
  testing::TempDir dir;
  {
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
  ASSERT_TRUE(io::WriteFileAtomic(target, std::string_view("old contents")));
  {
    io::ScopedWriteFaults faults([](const auto&) { return io::WriteFault::kCrashBefore; });
    EXPECT_FALSE(io::WriteFileAtomic(target, std::string_view("new contents that never land")));
  }
  EXPECT_EQ(io::ReadText(target), "old contents");
  {
    io::ScopedWriteFaults faults([](const auto&) { return io::WriteFault::kFail; });
    auto r = io::WriteFileAtomic(target, std::string_view("x"));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Version"), std::string::npos);
  }
  EXPECT_EQ(io::ReadText(target), "old contents");
  ASSERT_TRUE(io::WriteFileAtomic(target, std::string_view("new")));
  EXPECT_EQ(io::ReadText(target), "new");
}

TEST(FilesTest, ReadListAndDelete) {
  testing::TempDir dir;
  EXPECT_FALSE(io::ReadAll(dir / "missing"));
  EXPECT_FALSE(io::ReadAll(dir.path()));  // a folder is not a file
  ASSERT_TRUE(io::CreateFolders(dir / "a/b"));
  ASSERT_TRUE(io::WriteFileAtomic(dir / "a/b/x.bin", io::Bytes{1, 2, 3}));
  ASSERT_TRUE(io::WriteFileAtomic(dir / "a/y", std::string_view("")));
  EXPECT_EQ(io::ListFolder(dir / "a"), (std::vector<std::string>{"b", "y"}));
  EXPECT_EQ(io::ListFilesRecursive(dir.path()), (std::vector<std::string>{"a/b/x.bin", "a/y"}));
  EXPECT_EQ(io::ReadAll(dir / "a/b/x.bin"), (io::Bytes{1, 2, 3}));
  EXPECT_EQ(io::FileSize(dir / "a/b/x.bin"), 3);
  EXPECT_TRUE(io::Delete(dir / "a/y"));
  EXPECT_TRUE(io::Delete(dir / "a/y"));
  EXPECT_FALSE(io::Exists(dir / "a/y"));
}

}  // namespace
}  // namespace torvo
