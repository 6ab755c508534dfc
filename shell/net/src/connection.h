#pragma once
// One TCP socket of the client and its outgoing byte queue.
//
// The asio socket object resolves and connects, on the worker thread only. Once connected it
// hands the descriptor over: a descriptor left in the reactor would wake the worker for every
// frame that arrives or leaves, a thread hop on each round trip for nothing. From then on the
// frame loop reads it itself in Run, under the inbox lock and without waiting; the receive thread
// leaves it alone while Run keeps coming, and waits for it to become readable and reads it only
// when Run has not come for a while (a long frame, a load), so a message waits no longer than
// that. The send pass writes into it directly, and only what does not fit goes through the
// worker. The descriptor stays open until the last owner lets go of the Connection, so its
// number is never reused under a running read. Closing therefore means shutting the socket
// down: that wakes a blocked read or write at once.

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/client_socket.h"

class ClientSocket::Connection : public std::enable_shared_from_this<Connection> {
 public:
  /// Called on the worker thread with "" for success or the error text.
  using Completion = std::function<void(const std::shared_ptr<Connection>&, const std::string&)>;

  Connection(asio::io_context& io, bool ipv6, std::int64_t maxFrameLength, Completion connectDone,
             Completion sendDone);
  ~Connection();

  /// Starts the attempt on the worker thread; the outcome goes to connectDone.
  void BeginConnect(std::string host, int port);

  /// Guards the state changes that must happen together with a change of `_isConnect`.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock(state_lock_); }
  /// connecting -> connected; false when the socket was closed or failed meanwhile. Needs Lock.
  bool MarkConnectedLocked();
  /// Marks the socket closed by this side and shuts it down; idempotent. Needs Lock.
  void CloseLocked();
  void Close();
  /// After a read or write failure the socket reports itself not connected.
  void MarkFailed();

  /// The attempt never began (no socket, no host, a port outside 1..65535). Worker thread.
  bool StartFailed() const { return start_failed_; }

  /// The bytes received and not yet split into whole frames. Whoever holds `lock` reads the
  /// socket; nothing else touches them. The receive thread takes `lock` only to read or to end
  /// receiving, never to look at the clock: a thread holding it that is preempted would keep a
  /// frame loop from its answers for a whole time slice.
  struct Inbox {
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::vector<char> buffer;
    std::size_t end = 0;  // bytes held, from the start of buffer
    std::vector<ReceiveProtoMsg> parsed;  // reused between reads
    std::atomic<bool> ended{false};  // the end of receiving was found and said (set under lock)
    std::atomic<Clock::rep> lastByte{0};  // when bytes last came (written under lock)
    std::atomic<Clock::rep> runVisit{0};  // when Run last came to read, whether or not it could

    static Clock::rep Stamp(Clock::time_point at) { return at.time_since_epoch().count(); }
    static Clock::time_point At(Clock::rep stamp) { return Clock::time_point(Clock::duration(stamp)); }

    /// The receive thread's rest while the frame loop reads: until `deadline` or a wake.
    void Rest(Clock::time_point deadline, const std::function<bool()>& stop) {
      std::unique_lock held(rest_lock_);
      wake_.wait_until(held, deadline, stop);
    }
    /// Ends a rest at once (the connection closed, failed or ended); no wake is lost.
    void Wake() {
      { std::lock_guard held(rest_lock_); }
      wake_.notify_all();
    }

   private:
    std::mutex rest_lock_;  // innermost: nests nothing
    std::condition_variable wake_;
  };
  Inbox& inbox() { return inbox_; }
  /// Wakes a receive thread waiting for bytes (after a failure found elsewhere) without closing.
  void WakeReader();

  bool IsConnected() const { return state_.load(std::memory_order_acquire) == kConnected; }
  bool IsClosed() const { return state_.load(std::memory_order_acquire) == kClosed; }
  int NativeHandle() const { return fd_; }
  std::int64_t MaxFrameLength() const { return max_frame_length_; }

  /// Appends one frame (main thread, under SendLocker). Flush starts sending what was appended:
  /// at once when no write is in flight, the rest on the worker. Frames go out whole and in
  /// order, one writer at a time; sendDone hears of each frame that failed.
  void Send(std::string frame);
  void Flush();

 private:
  enum State : int { kConnecting, kConnected, kFailed, kClosed };

  void StartConnect(const asio::ip::tcp::endpoint& endpoint);
  /// Takes the descriptor out of the reactor and makes it blocking. Worker thread, once connected.
  void Adopt();
  /// One non-blocking write of what is pending, on the calling thread: 0 when all went, EAGAIN
  /// when some is left, else the errno of the failure. Needs out_lock_ and no other writer.
  int WriteNowLocked();
  /// The worker's write of what the send pass left: as much as fits now, then again once the
  /// socket can take more (other completions run in between).
  void WriteNext();

  asio::io_context& io_;
  asio::ip::tcp::socket socket_;
  asio::ip::tcp::resolver resolver_;
  const bool ipv6_;
  const std::int64_t max_frame_length_;
  int fd_ = -1;
  bool adopted_ = false;  // the descriptor is ours to close (set on the worker before the receive thread starts)
  std::string open_error_;
  bool start_failed_ = false;  // worker thread only
  Completion connect_done_;
  Completion send_done_;

  std::mutex state_lock_;
  std::atomic<int> state_{kConnecting};

  Inbox inbox_;

  std::mutex out_lock_;  // guards pending_ and busy_
  std::vector<std::string> pending_;
  bool busy_ = false;  // a write is scheduled or running on the worker
};
