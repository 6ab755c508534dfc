// Connect and send completions, the receive loop, and starting and joining the threads.
#include "socket_threads.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "torvo/core/log.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// A connection silent this long has ended.
constexpr int kReceiveTimeoutMs = 480000;
constexpr std::chrono::milliseconds kReceiveTimeout{kReceiveTimeoutMs};
// A frame loop whose Run came to read less than this long ago reads the socket alone (longer
// than a frame of a slow frame loop); the longest a message waits on the socket, unread, while
// the frame loop stalls.
constexpr std::chrono::milliseconds kRunReadsWindow{100};
constexpr const char* kClosedHere = "the socket was closed by this side";

}  // namespace

ClientSocket::Worker::Worker() {
  thread = std::thread([this] {
    try {
      io.run();
    } catch (const std::exception& e) {
      torvo::Log::Exception(std::string("ClientSocket worker: ") + e.what());
    }
  });
}

void ClientSocket::Worker::Stop() {
  guard.reset();
  io.stop();
  if (thread.joinable()) thread.join();
}

ClientSocket::Worker::~Worker() { Stop(); }

void ClientSocket::ConnectCallback(const std::shared_ptr<Connection>& conn, const std::string& error) {
  if (_socket.load() != conn) return;
  std::string failure = error;
  if (failure.empty()) {
    bool connected = false;
    {
      auto lock = conn->Lock();
      if (_socket.load() != conn) return;
      connected = conn->MarkConnectedLocked();
      if (connected) _isConnect = true;
    }
    if (connected) {
      QueueEvent(0);
      StartReceiveThread(conn);
      return;
    }
    failure = "connect: the socket was closed before the connection completed";
  }
  torvo::Log::Error("ConnectCallback:" + failure);
  // An attempt that never began has no earlier connection to decide by: without its event the
  // scripts would wait for an outcome for ever.
  if (conn->StartFailed()) {
    if (_socket.load() == conn && !conn->IsClosed()) QueueEvent(1);
    return;
  }
  RaiseFailure(conn, 1);
}

void ClientSocket::SendCallback(const std::shared_ptr<Connection>& conn, const std::string& error) {
  torvo::Log::Error("ClientSocket.SendCallback: " + error);
  RaiseFailure(conn, 2);
}

void ClientSocket::StartReceiveThread(const std::shared_ptr<Connection>& conn) {
  try {
    auto record = std::make_unique<ReceiveThread>();
    record->conn = conn;
    ReceiveThread* raw = record.get();
    std::lock_guard lock(_threadsLock);
    raw->thread = std::thread([this, raw] {
      ReceiveSorket(raw->conn, raw->conn->MaxFrameLength());
      raw->done = true;
    });
    _receiveThreads.push_back(std::move(record));
  } catch (const std::exception& e) {
    conn->MarkFailed();
    torvo::Log::Error(std::string("ClientSocket.ReceiveSorket: ") + e.what());
    RaiseFailure(conn, 2);
  }
}

void ClientSocket::ReapReceiveThreads() {
  std::vector<std::unique_ptr<ReceiveThread>> ended;
  {
    std::lock_guard lock(_threadsLock);
    for (auto it = _receiveThreads.begin(); it != _receiveThreads.end();) {
      if ((*it)->done) {
        ended.push_back(std::move(*it));
        it = _receiveThreads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& record : ended) record->thread.join();
}

void ClientSocket::StopThreads() {
  // Shut every socket down first, so that each receive thread leaves its blocking wait.
  if (const auto current = _socket.load()) current->Close();
  {
    std::lock_guard lock(_threadsLock);
    for (auto& record : _receiveThreads) record->conn->Close();
  }
  // No completion runs after this, so no new receive thread can start.
  if (_worker) _worker->Stop();
  std::vector<std::unique_ptr<ReceiveThread>> threads;
  {
    std::lock_guard lock(_threadsLock);
    threads.swap(_receiveThreads);
  }
  for (auto& record : threads) {
    record->conn->Close();
    record->thread.join();
  }
  threads.clear();
  // Every socket belongs to the worker's io_context, so the last ones go before it does.
  _socket.store(nullptr);
  _worker.reset();
}

void ClientSocket::ReceiveSorket(const std::shared_ptr<Connection>& conn, std::int64_t /*maxFrameLength*/) {
  // The frame bound is the connection's own (taken when it was made), read by ReadArrived.
  using Inbox = Connection::Inbox;
  using Clock = Inbox::Clock;
  Inbox& in = conn->inbox();
  const int fd = conn->NativeHandle();
  const auto runCame = [&in](Clock::time_point now) { return now - Inbox::At(in.runVisit) < kRunReadsWindow; };
  {
    std::lock_guard lock(in.lock);
    in.lastByte = Inbox::Stamp(Clock::now());
  }
  for (;;) {
    if (in.ended || !conn->IsConnected()) {
      // Run may have found the connection's end and said so; a failed send has its own line and
      // event; a close by this side is said here.
      std::lock_guard lock(in.lock);
      if (in.ended || !conn->IsClosed()) return;
      return EndReceiving(conn, kClosedHere);
    }
    const auto now = Clock::now();
    const auto silent = now - Inbox::At(in.lastByte);
    if (silent >= kReceiveTimeout) {
      std::lock_guard lock(in.lock);
      if (in.ended) return;
      // Run may have read bytes since the clock was looked at.
      if (Clock::now() - Inbox::At(in.lastByte) >= kReceiveTimeout) return EndReceiving(conn, "receive timed out");
      continue;
    }
    if (runCame(now)) {
      // The frame loop reads the answers itself as they come: this thread keeps off the socket
      // and its lock, so an answer wakes no thread but the one that waits for it.
      in.Rest(Inbox::At(in.runVisit) + kRunReadsWindow, [&conn] { return !conn->IsConnected(); });
      continue;
    }
    // The frame loop is busy elsewhere: wait for bytes here, for the end of the connection (a
    // close by this side shuts the socket down, which ends the wait at once) or for the time-out.
    pollfd entry{fd, POLLIN, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kReceiveTimeout - silent).count();
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, kReceiveTimeoutMs)));
    const int error = errno;
    if (ready > 0) {
      // Run may have come back during the wait; then the bytes are its to read.
      if (runCame(Clock::now())) continue;
      std::lock_guard lock(in.lock);
      ReadArrived(conn);
    } else if (ready < 0 && error != EINTR) {
      std::lock_guard lock(in.lock);
      if (in.ended) return;
      return EndReceiving(conn, std::system_error(error, std::generic_category(), "receive").what());
    }
  }
}

void ClientSocket::EndReceiving(const std::shared_ptr<Connection>& conn, std::string text) {
  // Every end of the connection but a failed send has its line; a close by this side says so and
  // raises no event (RaiseFailure skips a closed socket).
  if (conn->IsClosed() && text != kClosedHere) text += " (" + std::string(kClosedHere) + ")";
  conn->inbox().ended = true;
  conn->MarkFailed();
  torvo::Log::Error("ClientSocket.ReceiveSorket: " + text);
  RaiseFailure(conn, 2);
  conn->WakeReader();
}

bool ClientSocket::ReadArrived(const std::shared_ptr<Connection>& conn) {
  Connection::Inbox& in = conn->inbox();
  bool got = false;
  if (in.ended) return got;
  auto end = [&](std::string text) {
    EndReceiving(conn, std::move(text));
    return got;
  };
  if (in.buffer.empty()) in.buffer.resize(kReadChunk);
  const std::int64_t maxFrameLength = conn->MaxFrameLength();
  for (;;) {
    if (conn->IsClosed()) return end(kClosedHere);
    // A failed send marked the socket: that failure has its own line and event.
    if (!conn->IsConnected()) return got;
    const FrameScan scan = ScanFrames(std::string_view(in.buffer.data(), in.end), maxFrameLength, in.parsed);
    if (!in.parsed.empty()) {
      // The frames before a bad one were whole and are delivered.
      std::lock_guard lock(RecLocker);
      for (ReceiveProtoMsg& msg : in.parsed) _recMsgList.push_back(std::move(msg));
      _recMsgCount.store(_recMsgList.size(), std::memory_order_release);
      in.parsed.clear();
    }
    if (scan.bad) {
      return end("frame length " + std::to_string(scan.badLength) + " is outside 10 to " +
                 std::to_string(maxFrameLength));
    }
    if (scan.consumed > 0) {
      std::memmove(in.buffer.data(), in.buffer.data() + scan.consumed, in.end - scan.consumed);
      in.end -= scan.consumed;
    }
    if (scan.needed > in.buffer.size()) {
      in.buffer.resize(scan.needed);
    } else if (in.end == 0 && in.buffer.size() > 4 * kReadChunk) {
      in.buffer.resize(kReadChunk);
      in.buffer.shrink_to_fit();
    }
    const ssize_t n = ::recv(conn->NativeHandle(), in.buffer.data() + in.end, in.buffer.size() - in.end, MSG_DONTWAIT);
    const int error = errno;
    if (conn->IsClosed()) return end(kClosedHere);
    if (!conn->IsConnected()) return got;
    if (n > 0) {
      in.end += static_cast<std::size_t>(n);
      in.lastByte = Connection::Inbox::Stamp(std::chrono::steady_clock::now());
      got = true;
    } else if (n == 0) {
      return end("the server closed the connection");
    } else if (error == EAGAIN || error == EWOULDBLOCK) {
      return got;  // all there was is read
    } else if (error != EINTR) {
      return end(std::system_error(error, std::generic_category(), "receive").what());
    }
  }
}
