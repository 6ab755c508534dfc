// Reading files that are not regular ones.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

// A lost tail or a doubled chunk shows in the contents read back; /dev/full refuses every write.
TEST(FilesTest, WriteAllFdWritesEveryByteAndNamesTheFailure) {
  TempDir dir;
  const auto path = dir / "out";
  const std::string text(100000, 'x');
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(files::WriteAllFd(fd, text.data(), text.size(), "cannot write out").ok());
  ::close(fd);
  EXPECT_EQ(files::ReadText(path).value_or(std::string()), text);

  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Status status = files::WriteAllFd(full, text.data(), 10, "cannot write /dev/full");
  ::close(full);
  EXPECT_EQ(status.code(), StatusCode::kStorageFull);
  EXPECT_EQ(status.detail(), "cannot write /dev/full: No space left on device");
}

}  // namespace
}  // namespace torvo::testing
