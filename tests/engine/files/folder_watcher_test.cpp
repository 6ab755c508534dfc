// Seeing what a developer saved. inotify queues an event inside the system call that causes it,
// so every write below is visible to the next Changed() without waiting.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_world.h"
#include "torvo/files/folder_watcher.h"

namespace torvo::testing {
namespace {

using Names = std::vector<std::string>;

void Save(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(FolderWatcherTest, ReportsClosedRenamedAndNewFolderFilesOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "UI");
  auto watcher = files::FolderWatcher::Open(dir.path());
  ASSERT_TRUE(watcher) << watcher.status().detail();
  EXPECT_EQ(watcher->Changed(), Names{});

  Save(dir / "Launch.lua", "a");
  Save(dir / "Launch.lua", "b");
  Save(dir / "UI" / ".Login.lua.swp", "c");
  std::filesystem::rename(dir / "UI" / ".Login.lua.swp", dir / "UI" / "Login.lua");
  EXPECT_EQ(watcher->Changed(), (Names{"Launch.lua", "UI/.Login.lua.swp", "UI/Login.lua"}));
  EXPECT_EQ(watcher->Changed(), Names{});

  // A folder made while the game runs, with a file saved in it before anything looked.
  std::filesystem::create_directories(dir / "Battle" / "Skill");
  Save(dir / "Battle" / "Skill" / "Fire.lua", "d");
  EXPECT_EQ(watcher->Changed(), (Names{"Battle/Skill/Fire.lua"}));
  Save(dir / "Battle" / "Skill" / "Fire.lua", "e");
  EXPECT_EQ(watcher->Changed(), (Names{"Battle/Skill/Fire.lua"}));
}

TEST(FolderWatcherTest, RefusesAMissingFolder) {
  TempDir dir;
  EXPECT_EQ(files::FolderWatcher::Open(dir / "none").status().code(), StatusCode::kNotFound);
}

}  // namespace
}  // namespace torvo::testing
