// file:// addresses and plain paths: read from disk, completed in a later frame.

#include <gtest/gtest.h>

#include <fstream>

#include "test_world.h"
#include "torvo/io/web_request.h"

namespace torvo::testing {
namespace {

class WebFileTest : public WorldTest {};

TEST_F(WebFileTest, PresentFileCompletesOnlyAfterAStep) {
  TempDir dir;
  std::filesystem::path file = dir / "a file.txt";
  // The explicit length of 8 keeps the zero byte and the text after it; a plain literal would stop
  // at "line".
  std::ofstream(file, std::ios::binary) << std::string("line\0two", 8);
  const std::string path = file.string();
  // The same file is named in three ways: a bare path, a file address with a raw space, and one
  // with the localhost host and the space written as %20, which must be decoded.
  const std::string addresses[] = {path, "file://" + path, "file://localhost" + dir.path().string() + "/a%20file.txt"};
  for (const std::string& address : addresses) {
    auto request = WebRequest::Get(address);
    // Even a file that is ready at once must not complete inside Get, so callers see the same
    // order of events as with a slow request.
    EXPECT_FALSE(request->done()) << address;
    Step();
    ASSERT_TRUE(request->done()) << address;
    EXPECT_TRUE(request->ok()) << address << ": " << request->error();
    EXPECT_EQ(request->text(), std::string("line\0two", 8)) << address;
  }
}

TEST_F(WebFileTest, MissingFileIsAnErrorWithNoData) {
  TempDir dir;
  // This file exists so that the "f%00.txt" address is a real trap: if the decoded name were cut
  // at its zero byte, it would open "f" and succeed.
  std::ofstream(dir / "f") << "present";
  // In order: an absent file as path and as address, a folder, a host other than the local one,
  // and a name with an encoded zero byte.
  const std::string addresses[] = {(dir / "absent.bin").string(), "file://" + (dir / "absent.bin").string(),
                                   dir.path().string(), "file://elsewhere/x", "file://" + (dir / "f%00.txt").string()};
  for (const std::string& address : addresses) {
    auto request = WebRequest::Get(address);
    EXPECT_FALSE(request->done());
    Step();
    ASSERT_TRUE(request->done()) << address;
    EXPECT_FALSE(request->error().empty()) << address;
    EXPECT_TRUE(request->bytes().empty()) << address;
    EXPECT_EQ(request->texture(), nullptr);
  }
}

TEST_F(WebFileTest, RequestSentDuringAFrameCompletesInTheNextOne) {
  TempDir dir;
  std::ofstream(dir / "f") << "x";
  std::shared_ptr<WebRequest> inner;
  world_->AddSystem(FramePhase::kUpdate, [&] {
    // The system runs each frame, and the check makes it send a single request, from the middle of
    // the first frame.
    if (!inner) inner = WebRequest::Get((dir / "f").string());
  });
  Step();
  ASSERT_TRUE(inner);
  EXPECT_FALSE(inner->done());
  Step();
  EXPECT_TRUE(inner->ok());
}

}  // namespace
}  // namespace torvo::testing
