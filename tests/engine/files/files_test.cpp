// Reading files that are not regular ones.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "test_world.h"
#include "torvo/files/file_syncer.h"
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

// Wait makes the files added before it durable, and only those: a power loss then cuts only a
// file added after it. A flush that fails is the next Wait's failure, named by the file.
TEST(FileSyncerTest, WaitMakesTheAddedFilesDurableAndReportsAFailedFlush) {
  TempDir dir;
  std::atomic<bool> fail_syncs{false};
  files::ScopedWriteFaults faults([&](const std::filesystem::path& path) {
    return fail_syncs && path.filename() == "bad" ? files::WriteFault::kFail : files::WriteFault::kNone;
  });
  const std::string text(10000, 'd');
  files::FileSyncer syncer(3);
  for (int i = 0; i < 10; ++i) {
    const auto path = dir / ("f" + std::to_string(i));
    ASSERT_TRUE(files::WriteFileAtomic(path, text.data(), text.size(), files::Durability::kLater).ok());
    syncer.Add(path);
  }
  EXPECT_TRUE(syncer.Wait().ok());
  ASSERT_TRUE(files::WriteFileAtomic(dir / "late", text.data(), text.size(), files::Durability::kLater).ok());
  syncer.Add(dir / "late");
  EXPECT_EQ(files::ScopedWriteFaults::LoseUnsyncedWrites(), 1);
  EXPECT_EQ(files::FileSize(dir / "late"), 5000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(files::FileSize(dir / ("f" + std::to_string(i))), 10000) << i;

  ASSERT_TRUE(files::WriteFileAtomic(dir / "bad", text.data(), text.size(), files::Durability::kLater).ok());
  fail_syncs = true;
  syncer.Add(dir / "bad");
  Status failed = syncer.Wait();
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.detail().rfind("cannot sync " + (dir / "bad").string(), 0), 0u) << failed.detail();
  EXPECT_TRUE(syncer.Wait().ok());  // reported once; nothing new was added
}

}  // namespace
}  // namespace torvo::testing
