// The client socket's costs on loopback.
//   BM_SocketEcho / BM_BlockingEcho: echo round trips through the game server, one at a time,
//     frames not paced: Send -> send pass -> server -> receive thread -> Run -> dispatch, against
//     a plain blocking client doing the same exchange with the same server.
//   BM_RunFiftyInFiftyOut: one Run delivering 50 received messages of 256 bytes and sending 50.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "game.pb.h"
#include "game_server.h"
#include "net/client_socket.h"
#include "torvo/core/log.h"

namespace {

std::string EchoBody() {
  demo::EchoReq req;
  req.set_payload(std::string(64, 'e'));
  return req.SerializeAsString();
}

std::string Frame(std::int64_t sn, int id, const std::string& body) {
  std::string frame;
  const auto length = static_cast<std::uint32_t>(body.size() + 10);
  for (int i = 0; i < 4; ++i) frame += static_cast<char>(length >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) frame += static_cast<char>(static_cast<std::uint64_t>(sn) >> (56 - 8 * i));
  frame += static_cast<char>((id >> 8) & 0xFF);
  frame += static_cast<char>(id & 0xFF);
  return frame + body;
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
  return fd;
}

bool ReadExactly(int fd, char* out, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    const ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

/// Connects `socket` to 127.0.0.1:port and runs it until event 0 arrived.
void ConnectSocket(ClientSocket& socket, int port, std::atomic<bool>& connected) {
  socket.SetConfigSource([port] { return ClientSocketConfig{"127.0.0.1", port, 0}; });
  socket.Connect();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!connected && std::chrono::steady_clock::now() < deadline) socket.Run();
  if (!connected) throw std::runtime_error("no connection");
}

void BM_SocketEcho(benchmark::State& state) {
  torvo::Log::SetConsoleEnabled(false);
  devserver::GameServer server;
  std::string error;
  if (!server.Start(&error)) return state.SkipWithError(error.c_str());
  ClientSocket socket;
  std::atomic<bool> connected{false};
  int answers = 0;
  socket.LuaDispatchEvent([&](std::int64_t, std::int32_t id, const std::string&) { answers += id == demo::ECHO_ACK; },
                          [&](int code) { connected = connected || code == 0; });
  ConnectSocket(socket, server.port(), connected);
  const std::string body = EchoBody();
  for (auto _ : state) {
    const int expected = answers + 1;
    socket.Send(0, demo::ECHO_REQ, body);
    while (answers < expected) socket.Run();
  }
  state.SetItemsProcessed(state.iterations());
  socket.OnDestroy();
  server.Stop();
}
BENCHMARK(BM_SocketEcho)->UseRealTime();

void BM_BlockingEcho(benchmark::State& state) {
  devserver::GameServer server;
  std::string error;
  if (!server.Start(&error)) return state.SkipWithError(error.c_str());
  const int fd = ConnectLoopback(server.port());
  const std::string frame = Frame(0, demo::ECHO_REQ, EchoBody());
  char header[4];
  std::string payload;
  for (auto _ : state) {
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()) ||
        !ReadExactly(fd, header, 4)) {
      state.SkipWithError("echo failed");
      break;
    }
    const std::uint32_t length = (std::uint32_t(std::uint8_t(header[0])) << 24) |
                                 (std::uint32_t(std::uint8_t(header[1])) << 16) |
                                 (std::uint32_t(std::uint8_t(header[2])) << 8) | std::uint8_t(header[3]);
    payload.resize(length);
    if (!ReadExactly(fd, payload.data(), length)) {
      state.SkipWithError("echo failed");
      break;
    }
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
  server.Stop();
}
BENCHMARK(BM_BlockingEcho)->UseRealTime();

// A peer that reads and discards whatever the client sends, and writes what it is given.
class DrainPeer {
 public:
  DrainPeer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 1);
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      client_fd_ = ::accept(listen_fd_, nullptr, nullptr);
      char chunk[65536];
      while (!stop_) {
        pollfd entry{client_fd_, POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0 && ::recv(client_fd_, chunk, sizeof chunk, 0) <= 0) break;
      }
    });
  }
  ~DrainPeer() {
    stop_ = true;
    if (client_fd_ < 0) ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    if (client_fd_ >= 0) ::close(client_fd_);
    ::close(listen_fd_);
  }
  int port() const { return port_; }
  void Write(const std::string& bytes) {
    while (client_fd_ < 0) std::this_thread::yield();
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(client_fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("peer write");
      sent += static_cast<std::size_t>(n);
    }
  }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> client_fd_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_RunFiftyInFiftyOut(benchmark::State& state) {
  torvo::Log::SetConsoleEnabled(false);
  DrainPeer peer;
  ClientSocket socket;
  std::atomic<bool> connected{false};
  std::size_t delivered = 0;
  socket.LuaDispatchEvent([&](std::int64_t, std::int32_t, const std::string& body) { delivered += body.size(); },
                          [&](int code) { connected = connected || code == 0; });
  ConnectSocket(socket, peer.port(), connected);
  std::string incoming;
  for (int i = 0; i < 50; ++i) incoming += Frame(i + 1, 9, std::string(256, 'r'));
  const std::string outgoing(256, 's');
  for (auto _ : state) {
    peer.Write(incoming);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (socket.PendingReceiveCount() < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (socket.PendingReceiveCount() < 50) return state.SkipWithError("incoming messages did not arrive");
    for (int i = 0; i < 50; ++i) socket.Send(0, 10, outgoing);
    const auto start = std::chrono::steady_clock::now();
    socket.Run();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  benchmark::DoNotOptimize(delivered);
  socket.OnDestroy();
}
BENCHMARK(BM_RunFiftyInFiftyOut)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
