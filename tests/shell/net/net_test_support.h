#pragma once
// Loopback helpers for the socket tests: a raw peer that records the client's frames and writes
// any bytes back, and a fixture that owns the ClientSocket and records what Run delivers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "net/client_socket.h"
#include "torvo/core/log.h"

namespace nettest {

struct Frame {
  std::int64_t sn = 0;
  std::int32_t id = 0;
  std::string body;
  bool operator==(const Frame&) const = default;
};

/// A frame built by hand, independently of SendProtoMsg.
std::string MakeFrame(std::int64_t sn, int id, const std::string& body);
/// A 4-byte big-endian length field.
std::string LengthField(std::uint32_t length);

/// Listens on 127.0.0.1 (free port), accepts one connection, records every frame it receives.
class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  int port() const { return port_; }
  /// Writes raw bytes to the accepted client; waits up to 5 s for the client to arrive.
  bool Write(const std::string& bytes);
  /// Closes the accepted connection (the client's next read sees the end of the stream).
  void CloseClient();
  std::vector<Frame> Frames() const;
  /// Waits up to `seconds` until at least `count` frames arrived.
  bool WaitFrames(std::size_t count, double seconds = 5) const;
  /// Waits up to `seconds` until `done` holds for the frames received so far.
  bool WaitFor(const std::function<bool(const std::vector<Frame>&)>& done, double seconds = 5) const;

 private:
  void Loop();

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> client_fd_{-1};
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::thread thread_;
};

class SocketTest : public ::testing::Test {
 protected:
  SocketTest();

  /// Calls Run about once a millisecond until `done` holds; false after `seconds`.
  bool RunUntil(const std::function<bool()>& done, double seconds = 5);
  /// Waits up to `seconds`, without calling Run, until the receive thread has read `count` messages.
  bool WaitPending(std::size_t count, double seconds = 5);
  /// Calls Run `count` times about a millisecond apart.
  void RunTimes(int count);
  /// Connects to 127.0.0.1:port and runs until event 0 arrived.
  void ConnectTo(int port);
  /// Every frame the client wrote so far, proven complete without waiting out a quiet moment: a
  /// sentinel frame goes out through a pass that sends nothing else (sending suspended, one
  /// priority message), and the frames the peer received before it are returned. Sending is
  /// resumed afterwards; the sentinel stays in the peer's record.
  std::vector<Frame> FramesBeforeSentinel(RawPeer& peer);
  int CountEvents(int code) const;

  torvo::LogCapture log_;
  std::string ip_ = "127.0.0.1";
  int port_ = 0;
  std::vector<int> events_;
  std::vector<Frame> messages_;
  int sentinels_ = 0;
  ClientSocket socket_;
};

}  // namespace nettest
