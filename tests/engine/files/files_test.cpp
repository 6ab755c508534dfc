// Reading files that are not regular ones.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_world.h"
#include "torvo/files/files.h"

namespace torvo::testing {
namespace {

// Opening a FIFO for reading waits for a writer: a damaged or hostile folder must not stall us.
TEST(FilesTest, ReadAllRefusesAFifoWithoutWaiting) {
  TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(files::ReadAll(fifo).status().code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(files::ReadText(fifo).status().code(), StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace torvo::testing
