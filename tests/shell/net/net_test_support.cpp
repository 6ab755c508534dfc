/*
 * Two sides meet here over a loopback connection. The peer's own thread accepts one client, cuts
 * its byte stream into frames, stores them under a lock and wakes whoever waits for them. The
 * fixture drives the client socket from the test thread by calling Run, and its callbacks append
 * to plain vectors that have no lock. Tests therefore wait for the peer through its condition
 * variable, but for the client by polling.
 */
#include "net_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace nettest {

namespace {

// Each byte goes through uint8_t first, because a negative char would be sign-extended and set all
// the higher bits. The bytes 00 00 01 02 give 258; at most eight bytes fit.
std::uint64_t BigEndian(const char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

int ListenLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::string LengthField(std::uint32_t length) {
  std::string field(4, '\0');
  for (int i = 0; i < 4; ++i) field[i] = static_cast<char>(length >> (24 - 8 * i));
  return field;
}

std::string MakeFrame(std::int64_t sn, int id, const std::string& body) {
  // The length counts the number (8), the id (2) and the body, but not its own four bytes: "abc"
  // gives 13 in a frame of 17 bytes.
  std::string frame = LengthField(static_cast<std::uint32_t>(body.size() + 10));
  for (int i = 0; i < 8; ++i) frame += static_cast<char>(static_cast<std::uint64_t>(sn) >> (56 - 8 * i));
  frame += static_cast<char>((id >> 8) & 0xFF);
  frame += static_cast<char>(id & 0xFF);
  return frame + body;
}

RawPeer::RawPeer() {
  listen_fd_ = ListenLoopback(&port_);
  // The thread starts last, once the listening descriptor it polls has been set.
  thread_ = std::thread([this] { Loop(); });
}

RawPeer::~RawPeer() {
  stop_ = true;
  // Loop wakes at least every 20 ms to look at stop_. Joining before the closes keeps it from
  // using a descriptor that is already closed.
  thread_.join();
  if (client_fd_ >= 0) ::close(client_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void RawPeer::Loop() {
  pollfd accept_entry{listen_fd_, POLLIN, 0};
  while (!stop_ && client_fd_ < 0) {
    if (::poll(&accept_entry, 1, 20) > 0) client_fd_ = ::accept(listen_fd_, nullptr, nullptr);
  }
  std::string buffer;
  char chunk[65536];
  while (!stop_) {
    pollfd entry{client_fd_, POLLIN, 0};
    if (::poll(&entry, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(client_fd_, chunk, sizeof chunk, 0);
    // Zero means the client ended the stream and a negative value an error; either way recording
    // ends, and the frames stored so far stay readable.
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t at = 0;
    while (buffer.size() - at >= 4) {
      const auto length = static_cast<std::size_t>(BigEndian(buffer.data() + at, 4));
      // A frame that is not complete yet stays in the buffer until more bytes arrive. With length
      // 13, nothing is taken before 17 bytes are there.
      if (buffer.size() - at < 4 + length) break;
      Frame frame{static_cast<std::int64_t>(BigEndian(buffer.data() + at + 4, 8)),
                  static_cast<std::int32_t>(BigEndian(buffer.data() + at + 12, 2)),
                  buffer.substr(at + 14, length - 10)};
      {
        std::lock_guard lock(lock_);
        frames_.push_back(std::move(frame));
      }
      changed_.notify_all();
      at += 4 + length;
    }
    buffer.erase(0, at);
  }
}

bool RawPeer::Write(const std::string& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The accept happens on the other thread, so a test may write straight after Connect and wait
  // here for the descriptor to appear.
  while (client_fd_ < 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (client_fd_ < 0) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test program. One send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(client_fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void RawPeer::CloseClient() {
  // shutdown leaves the descriptor open, as Loop may be polling it; the destructor closes it after
  // the join.
  if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
}

std::vector<Frame> RawPeer::Frames() const {
  std::lock_guard lock(lock_);
  return frames_;
}

bool RawPeer::WaitFrames(std::size_t count, double seconds) const {
  return WaitFor([count](const std::vector<Frame>& frames) { return frames.size() >= count; }, seconds);
}

bool RawPeer::WaitFor(const std::function<bool(const std::vector<Frame>&)>& done, double seconds) const {
  std::unique_lock lock(lock_);
  // The condition is tested before the first wait, so frames that arrived earlier count. It runs
  // with lock_ held, so `done` must not call Frames(), which takes the same lock.
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done(frames_); });
}

SocketTest::SocketTest() {
  // The source reads ip_ and port_ when it is called, so a test can change them before Connect.
  socket_.SetConfigSource([this] { return ClientSocketConfig{ip_, port_, 0}; });
  socket_.LuaDispatchEvent(
      [this](std::int64_t sn, std::int32_t id, const std::string& body) { messages_.push_back({sn, id, body}); },
      [this](int code) { events_.push_back(code); });
}

bool SocketTest::RunUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    socket_.Run();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool SocketTest::WaitPending(std::size_t count, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (socket_.PendingReceiveCount() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return socket_.PendingReceiveCount() >= count;
}

void SocketTest::RunTimes(int count) {
  for (int i = 0; i < count; ++i) {
    socket_.Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SocketTest::ConnectTo(int port) {
  port_ = port;
  // Counting from the earlier total makes a second connection in one test wait for its own event 0
  // instead of accepting the first one's.
  const int before = CountEvents(0);
  socket_.Connect();
  ASSERT_TRUE(RunUntil([&] { return CountEvents(0) > before; })) << "no connected event";
}

std::vector<Frame> SocketTest::FramesBeforeSentinel(RawPeer& peer) {
  // The running number makes each sentinel unique, so one left in the peer's record by an earlier
  // call is not matched.
  const Frame sentinel{0, 0x7FFF, "sentinel " + std::to_string(++sentinels_)};
  socket_.IsSuspendSend(true);
  socket_.SendPriority(sentinel.sn, sentinel.id, sentinel.body);
  socket_.Run();
  socket_.IsSuspendSend(false);
  const auto arrived = [&](const std::vector<Frame>& frames) {
    return std::find(frames.begin(), frames.end(), sentinel) != frames.end();
  };
  EXPECT_TRUE(peer.WaitFor(arrived)) << "the sentinel frame never arrived";
  auto frames = peer.Frames();
  // The sentinel and anything after it are cut off. If it never arrived, find returns the end and
  // the whole record is kept.
  frames.erase(std::find(frames.begin(), frames.end(), sentinel), frames.end());
  return frames;
}

int SocketTest::CountEvents(int code) const {
  return static_cast<int>(std::count(events_.begin(), events_.end(), code));
}

}  // namespace nettest
