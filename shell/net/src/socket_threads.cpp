// Connect and send completions, the receive loop, and starting and joining the threads.
#include "socket_threads.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "torvo/core/log.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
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

void ClientSocket::ReceiveSorket(const std::shared_ptr<Connection>& conn, std::int64_t maxFrameLength) {
  try {
    const int fd = conn->NativeHandle();
    std::vector<char> buffer(kReadChunk);
    std::size_t end = 0;  // bytes held, from the start of buffer
    std::vector<ReceiveProtoMsg> parsed;
    auto hand_over = [&] {
      if (parsed.empty()) return;
      std::lock_guard lock(RecLocker);
      for (ReceiveProtoMsg& msg : parsed) _recMsgList.push_back(std::move(msg));
      _recMsgCount.store(_recMsgList.size(), std::memory_order_release);
      parsed.clear();
    };
    while (conn->IsConnected()) {
      const FrameScan scan = ScanFrames(std::string_view(buffer.data(), end), maxFrameLength, parsed);
      const std::size_t begin = scan.consumed;
      const std::size_t needed = scan.needed;
      if (scan.bad) {
        hand_over();  // the frames before the bad one were whole and are delivered
        throw std::length_error("frame length " + std::to_string(scan.badLength) + " is outside 10 to " +
                                std::to_string(maxFrameLength));
      }
      hand_over();
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
      }
      if (needed > buffer.size()) {
        buffer.resize(needed);
      } else if (end == 0 && buffer.size() > 4 * kReadChunk) {
        buffer.resize(kReadChunk);
        buffer.shrink_to_fit();
      }

      // A blocking read: an arriving frame wakes this thread and no other. The socket's receive
      // time-out ends a silent wait; a close by this side shuts the socket down, which ends it.
      const ssize_t n = ::recv(fd, buffer.data() + end, buffer.size() - end, 0);
      const int error = errno;
      if (conn->IsClosed()) throw std::runtime_error(kClosedHere);
      // A failed send marked the socket: that failure has its own line and event.
      if (!conn->IsConnected()) return;
      if (n > 0) {
        end += static_cast<std::size_t>(n);
      } else if (n == 0) {
        throw std::runtime_error("the server closed the connection");
      } else if (error == EAGAIN || error == EWOULDBLOCK) {
        throw std::runtime_error("receive timed out");
      } else if (error != EINTR) {
        throw std::system_error(error, std::generic_category(), "receive");
      }
    }
    // Closed between two reads, while frames were being split.
    if (conn->IsClosed()) throw std::runtime_error(kClosedHere);
  } catch (const std::exception& e) {
    // Every end of the loop but a failed send has its line; a close by this side says so and
    // raises no event (RaiseFailure skips a closed socket).
    std::string text = e.what();
    if (conn->IsClosed() && text != kClosedHere) text += " (" + std::string(kClosedHere) + ")";
    conn->MarkFailed();
    torvo::Log::Error("ClientSocket.ReceiveSorket: " + text);
    RaiseFailure(conn, 2);
  }
}
