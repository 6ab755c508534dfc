#include "connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace {

// Send time-out of every socket (the receive thread's wait has the same).
constexpr int kSocketTimeoutMs = 480000;
// How long one wait of the worker's write for room lasts before other completions get a turn.
constexpr int kWriteWaitSliceMs = 10;

std::string ErrorText(const asio::error_code& error, const char* what) {
  return asio::system_error(error, what).what();
}

}  // namespace

ClientSocket::Connection::Connection(asio::io_context& io, bool ipv6, std::int64_t maxFrameLength,
                                     Completion connectDone, Completion sendDone)
    : io_(io),
      socket_(io),
      resolver_(io),
      ipv6_(ipv6),
      max_frame_length_(maxFrameLength),
      connect_done_(std::move(connectDone)),
      send_done_(std::move(sendDone)) {
  asio::error_code error;
  socket_.open(ipv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), error);
  if (error) {
    open_error_ = ErrorText(error, "socket");
    return;
  }
  fd_ = socket_.native_handle();
  timeval timeout{kSocketTimeoutMs / 1000, (kSocketTimeoutMs % 1000) * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

ClientSocket::Connection::~Connection() {
  if (adopted_) ::close(fd_);
}

void ClientSocket::Connection::BeginConnect(std::string host, int port) {
  asio::post(io_, [self = shared_from_this(), host = std::move(host), port] {
    std::string cannot_start = self->open_error_;
    if (cannot_start.empty() && host.empty()) cannot_start = "connect: no game-server host is configured";
    if (cannot_start.empty() && (port <= 0 || port > 65535))
      cannot_start = "connect: invalid port " + std::to_string(port);
    if (!cannot_start.empty()) {
      self->start_failed_ = true;
      self->connect_done_(self, cannot_start);
      return;
    }
    asio::error_code error;
    const auto address = asio::ip::make_address(host, error);
    if (!error) {
      self->StartConnect({address, static_cast<unsigned short>(port)});
      return;
    }
    self->resolver_.async_resolve(
        self->ipv6_ ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), host, std::to_string(port),
        [self](const asio::error_code& resolved, const asio::ip::tcp::resolver::results_type& results) {
          if (resolved) {
            self->connect_done_(self, ErrorText(resolved, "resolve"));
          } else if (results.empty()) {
            self->connect_done_(self, "resolve: no address found");
          } else {
            self->StartConnect(results.begin()->endpoint());
          }
        });
  });
}

void ClientSocket::Connection::StartConnect(const asio::ip::tcp::endpoint& endpoint) {
  socket_.async_connect(endpoint, [self = shared_from_this()](const asio::error_code& error) {
    if (!error) self->Adopt();
    self->connect_done_(self, error ? ErrorText(error, "connect") : std::string());
  });
}

void ClientSocket::Connection::Adopt() {
  asio::error_code ignored;
  socket_.release(ignored);  // the same descriptor, no longer watched by the reactor
  adopted_ = true;
  int blocking = 0;
  ::ioctl(fd_, FIONBIO, &blocking);
  // Every frame goes out whole in one write; holding a small one back until the server has
  // acknowledged the one before (Nagle) would add the server's delayed acknowledgement, tens of
  // milliseconds, to a message sent right after another.
  int no_delay = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
}

bool ClientSocket::Connection::MarkConnectedLocked() {
  int expected = kConnecting;
  return state_.compare_exchange_strong(expected, kConnected, std::memory_order_acq_rel);
}

void ClientSocket::Connection::CloseLocked() {
  if (state_.exchange(kClosed, std::memory_order_acq_rel) == kClosed) return;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  inbox_.Wake();  // a receive thread resting while Run reads
  // A pending connect or resolve is dropped on the worker, where the socket object lives.
  asio::post(io_, [self = shared_from_this()] {
    asio::error_code ignored;
    self->socket_.cancel(ignored);
    self->resolver_.cancel();
  });
}

void ClientSocket::Connection::Close() {
  std::lock_guard lock(state_lock_);
  CloseLocked();
}

void ClientSocket::Connection::WakeReader() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RD);
  inbox_.Wake();
}

void ClientSocket::Connection::MarkFailed() {
  int state = state_.load(std::memory_order_acquire);
  while (state != kClosed && state != kFailed &&
         !state_.compare_exchange_weak(state, kFailed, std::memory_order_acq_rel)) {
  }
}

void ClientSocket::Connection::Send(std::string frame) {
  std::lock_guard lock(out_lock_);
  pending_.push_back(std::move(frame));
}

void ClientSocket::Connection::Flush() {
  {
    std::lock_guard lock(out_lock_);
    if (busy_ || pending_.empty()) return;
    // No write is in flight, so the frames can go straight into the socket's buffer here,
    // without a round through the worker. Whatever does not fit, and any error, is left to
    // the worker's write, which completes it or reports the error like any other send.
    if (IsConnected() && WriteNowLocked() == 0) return;
    busy_ = true;
  }
  asio::post(io_, [self = shared_from_this()] { self->WriteNext(); });
}

int ClientSocket::Connection::WriteNowLocked() {
  std::array<iovec, 64> parts{};
  std::size_t count = 0;
  for (; count < parts.size() && count < pending_.size(); ++count) {
    parts[count] = {pending_[count].data(), pending_[count].size()};
  }
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = count;
  const ssize_t sent = ::sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) return errno == EWOULDBLOCK ? EAGAIN : errno;
  auto left = static_cast<std::size_t>(sent);
  std::size_t done = 0;
  while (done < pending_.size() && left >= pending_[done].size()) left -= pending_[done++].size();
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  if (left > 0) pending_.front().erase(0, left);
  return pending_.empty() ? 0 : EAGAIN;
}

void ClientSocket::Connection::WriteNext() {
  std::size_t failed = 0;
  int error = 0;
  {
    std::lock_guard lock(out_lock_);
    do {
      error = pending_.empty() ? 0 : WriteNowLocked();
    } while (error == EINTR);
    if (error == 0) {
      busy_ = false;
      return;
    }
    if (error != EAGAIN) {
      // Every frame still queued is lost with the socket.
      failed = pending_.size();
      pending_.clear();
      busy_ = false;
    }
  }
  if (failed > 0) {
    MarkFailed();
    const std::string text = std::system_error(error, std::generic_category(), "send").what();
    for (std::size_t i = 0; i < failed; ++i) send_done_(shared_from_this(), text);
    return;
  }
  pollfd entry{fd_, POLLOUT, 0};
  ::poll(&entry, 1, kWriteWaitSliceMs);  // a shut-down socket is ready at once and fails the next write
  asio::post(io_, [self = shared_from_this()] { self->WriteNext(); });
}
