#pragma once
// MD5 digests of bytes that arrive in pieces (a download), hashed on a thread of their own, so
// whoever receives the pieces never waits for the hashing: when the last piece is in, only its
// share is left to do.
//
// A DigestThread hashes the pieces of any number of streams on a few threads, each stream's on
// one of them in the order they were fed. Feed, Restart and FinishHex of one stream: one thread at a time (the one receiving
// the bytes). A stream may outlive its thread: it is then fed in vain and finishes empty.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvo {

class DigestThread;

class Md5Stream {
 public:
  struct State;
  /// Only a DigestThread can name the key: streams are made by DigestThread::NewMd5.
  class Key {
    friend class DigestThread;
    Key() = default;
  };
  Md5Stream(Key, std::shared_ptr<State> state);
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  /// Copies the piece for hashing and returns at once.
  void Feed(std::string_view piece);
  /// Forgets what was fed (the bytes start again, as after a redirect).
  void Restart();
  /// Waits until what was fed is hashed; its MD5 as 32 lower-case hexadecimal digits, or empty
  /// once the thread is gone. Feeding afterwards starts a new digest.
  std::string FinishHex();

 private:
  std::shared_ptr<State> state_;
};

class DigestThread {
 public:
  /// Starts `threads` threads (at least one); new streams go to each in turn.
  explicit DigestThread(int threads = 4);
  /// Hashes the pieces already fed, then joins the threads.
  ~DigestThread();
  DigestThread(const DigestThread&) = delete;
  DigestThread& operator=(const DigestThread&) = delete;

  /// A new, empty MD5 stream hashed on one of the threads. The owner's thread only.
  std::shared_ptr<Md5Stream> NewMd5();

  struct Queue;

 private:
  std::vector<std::shared_ptr<Queue>> queues_;
  std::size_t next_ = 0;
};

}  // namespace torvo
