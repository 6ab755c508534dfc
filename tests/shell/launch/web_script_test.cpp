// The plain fetch as the scripts use it, from Lua against a real local server: a picture, a
// plain text, bytes, and the failures, through Get and through GetIn / Http / GetIn2.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bindings/bind_shell.h"
#include "devserver_process.h"
#include "launch/shell_services.h"
#include "test_world.h"
#include "torvo/assets/texture.h"
#include "torvo/files/files.h"
#include "torvo/lua/lua.h"

namespace {

class WebScriptTest : public torvo::testing::WorldTest {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<torvo::testing::TempDir>();
    // A 3 x 2 picture with two marked pixels, and a text with non-ASCII characters.
    auto picture = std::make_shared<torvo::Texture2D>("picture", 3, 2);
    picture->SetPixel(0, 0, torvo::Color(1, 0, 0, 1));
    picture->SetPixel(2, 1, torvo::Color(0, 0, 1, 1));
    const auto png = picture->EncodeToPNG();
    EXPECT_TRUE(torvo::files::WriteFileAtomic(*dir_ / "picture.png", std::string(png.begin(), png.end())));
    EXPECT_TRUE(torvo::files::WriteFileAtomic(*dir_ / "note.txt", std::string("plain text, 中文")));
    // The server is given the directory as its resources, so the scripts fetch /picture.png and
    // /note.txt from its root.
    server_ = std::make_unique<DevServerProcess>(std::vector<std::string>{"--resources", dir_->path().string()});
  }
  static void TearDownTestSuite() {
    server_.reset();
    dir_.reset();
  }

  WebScriptTest() {
    torvo::lua::BindCore(lua_);
    BindShell(lua_);
    lua_.SetGlobal("base", server_->base());
  }
  // The destructor body runs before the members are destroyed, so the services end while the Lua
  // state still exists.
  ~WebScriptTest() override { ShellServices::Release(); }

  // Frames until the script's condition holds, bounded by 10 s of real time (a real server).
  bool WaitFor(const std::string& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is a Lua expression, run again before each frame; it must give a boolean and
    // can see only globals, which is why the scripts keep r and request global.
    while (!lua_.Eval<bool>("return " + condition)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  static inline std::unique_ptr<torvo::testing::TempDir> dir_;
  static inline std::unique_ptr<DevServerProcess> server_;
  torvo::lua::State lua_;
};

TEST_F(WebScriptTest, GetFetchesAPictureATextAndBytes) {
  ASSERT_TRUE(server_->ok());
  lua_.Run("r = Native.PostWebRequest.New(); r:Get(base .. '/picture.png', 2)", "fetch");
  // Get returns while the request is still running. Http holds it until the fetch ends and is nil
  // afterwards, which is what the waits below look for.
  EXPECT_TRUE(lua_.Eval<bool>("return r.Http ~= nil and r.Http.url == base .. '/picture.png'"));
  ASSERT_TRUE(WaitFor("r.Http == nil"));
  EXPECT_TRUE(lua_.Eval<bool>("return r.error == nil and r.text == nil and r.data == nil"));
  // The marked pixels sit in opposite corners, so a picture flipped along either axis would fail.
  // The unset pixel must stay transparent, and an encoded PNG must be longer than its 8-byte
  // signature.
  EXPECT_TRUE(lua_.Eval<bool>(R"(
    local t = r.texture
    local red, blue, clear = t:GetPixel(0, 0), t:GetPixel(2, 1), t:GetPixel(1, 0)
    return t.width == 3 and t.height == 2 and red.r == 1 and red.b == 0 and blue.b == 1 and blue.r == 0
       and clear.a == 0 and #t:EncodeToPNG() > 8)"));

  // The same object again, in text mode: the picture is dropped, the text is read as UTF-8.
  lua_.Run("r:Get(base .. '/note.txt', 0)", "fetch");
  ASSERT_TRUE(WaitFor("r.Http == nil"));
  EXPECT_EQ(lua_.Eval<std::string>("return r.text"), "plain text, 中文");
  // The object counts as destroyed after a plain fetch, yet it can fetch again, as the next Get
  // shows.
  EXPECT_TRUE(lua_.Eval<bool>("return r.texture == nil and r.error == nil and r._isDestroy"));

  lua_.Run("r:Get(base .. '/note.txt', 1)", "fetch");
  ASSERT_TRUE(WaitFor("r.Http == nil"));
  // Mode 1 hands the bytes to Lua as a string, so the UTF-8 text compares equal byte for byte.
  EXPECT_EQ(lua_.Eval<std::string>("return r.data"), "plain text, 中文");
}

TEST_F(WebScriptTest, GetInIsPolledThenCollectedWithGetIn2) {
  ASSERT_TRUE(server_->ok());
  // GetIn returns the request itself, the same object as r.Http, and the script polls its isDone.
  lua_.Run("r = Native.PostWebRequest.New(); request = r:GetIn(base .. '/picture.png', 2)", "fetch");
  EXPECT_TRUE(lua_.Eval<bool>("return r.Http == request and not request.isDone"));
  ASSERT_TRUE(WaitFor("request.isDone"));
  // A request without an error holds an empty string here, while the error field of r is nil in
  // that case.
  EXPECT_TRUE(lua_.Eval<bool>("return request.error == '' and request.responseCode == 200"));
  // The result reaches r in this call, which also clears Http; until then the finished request
  // stays there.
  lua_.Run("r:GetIn2()", "collect");
  EXPECT_TRUE(lua_.Eval<bool>("return r.Http == nil and r.texture ~= nil and r.texture.width == 3"));
}

TEST_F(WebScriptTest, FailuresLeaveTheErrorAndNoResult) {
  ASSERT_TRUE(server_->ok());
  struct Case {
    const char* path;
    int mode;
    const char* error_part;
  };
  // The first case fails at the HTTP level. The second downloads correctly but cannot be decoded
  // as the picture that mode 2 asks for.
  const Case cases[] = {
      {"/missing.png", 2, "404"},
      {"/note.txt", 2, "is not an image"},
  };
  for (const Case& c : cases) {
    lua_.SetGlobal("path", std::string(c.path));
    lua_.SetGlobal("mode", c.mode);
    // Each case uses a new object, so the error checked below comes from its own fetch.
    lua_.Run("r = Native.PostWebRequest.New(); r:Get(base .. path, mode)", "fetch");
    ASSERT_TRUE(WaitFor("r.Http == nil")) << c.path;
    EXPECT_TRUE(lua_.Eval<bool>("return r.texture == nil and r.text == nil and r.data == nil")) << c.path;
    EXPECT_NE(lua_.Eval<std::string>("return r.error").find(c.error_part), std::string::npos) << c.path;
  }
}

}  // namespace
