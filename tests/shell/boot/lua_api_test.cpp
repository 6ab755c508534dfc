// docs/lua-api.md and docs/lua-api.d.lua say what a player's VM binds. With TORVO_WRITE_LUA_API=1
// (scripts/gen-lua-api) the test writes them instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "boot/shell_boot.h"
#include "lua_api_doc.h"
#include "luahost/total_manager.h"
#include "test_world.h"
#include "torvo/files/files.h"

namespace torvo::testing {
namespace {

class LuaApiTest : public WorldTest {};

TEST_F(LuaApiTest, ReferenceDocumentsAreCurrent) {
  ShellBoot::Wire();
  auto host = TotalManager::GetInstance();
  const LuaApiDocs docs = DescribeLuaApi(host->LuaEnv(), SourceDir());
  // A few classes each part binds, with a contract line found in their headers.
  for (const char* part : {"## Native.Torvo.SceneObject", "## Native.HotFixManager", "## Native.ClientSocket",
                           "## Native.Pellwyn.UI.PellButton", "| `GetInstance` | static | "})
    EXPECT_NE(docs.markdown.find(part), std::string::npos) << part;
  const auto md = SourceDir() / "docs/lua-api.md";
  const auto ann = SourceDir() / "docs/lua-api.d.lua";
  if (const char* write = std::getenv("TORVO_WRITE_LUA_API"); write && std::string(write) == "1") {
    ASSERT_TRUE(files::WriteFileAtomic(md, docs.markdown));
    ASSERT_TRUE(files::WriteFileAtomic(ann, docs.annotations));
    return;
  }
  EXPECT_TRUE(files::ReadText(md).value_or("") == docs.markdown)
      << "docs/lua-api.md is out of date: run scripts/gen-lua-api";
  EXPECT_TRUE(files::ReadText(ann).value_or("") == docs.annotations)
      << "docs/lua-api.d.lua is out of date: run scripts/gen-lua-api";
}

}  // namespace
}  // namespace torvo::testing
