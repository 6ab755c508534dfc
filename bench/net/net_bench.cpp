// The client socket's costs on loopback.
//   BM_SocketEcho / BM_BlockingEcho: echo round trips through the game server, one at a time,
//     frames not paced: Send -> send pass -> server -> Run reads the answer -> dispatch, against
//     a plain blocking client doing the same exchange with the same server. For both, the
//     server's thread runs on other cores than the client's (ServerOnOtherCores), as a server
//     across the network would: sharing one, a loop that runs frames back to back would make each
//     answer wait for its time slice on a busy machine, and the blocking client would hand over
//     to its peer on one core, neither of which a real connection sees.
//   BM_RunFiftyInFiftyOut: Run reading and delivering 50 received messages of 256 bytes (one Run
//     when they have all arrived) and sending 50.
//   BM_Encrypt / BM_EvpCfbAnchor: SocketEncryption.Encrypt of 64 B, 1 KiB and 16 KiB messages
//     (AES-128-CFB, one key, a new IV each), against the cipher library's own loop as its speed
//     tool measures it: one context keyed once, EVP_EncryptUpdate over the same sizes.
//     Targets: >= 0.5 x the anchor at 64 B, >= 0.9 x at 1 KiB.
//   BM_Md5 / BM_Sha256 against BM_Md5Anchor / BM_Sha256Anchor: the digests as hexadecimal text
//     (torvo/crypto/digest.h) of 64 B and 1 KiB against one fetched digest and one context
//     reused by hand, plus the same hexadecimal text (the library's best);
//     BM_Md5ByName: the one-shot call by the digest's old name, as every digest was made before.
// Ratios from medians of interleaved repetitions:
//   net_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//             --benchmark_report_aggregates_only=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "game.pb.h"
#include "game_server.h"
#include "net/client_socket.h"
#include "net/proto_msg.h"
#include "torvo/core/log.h"
#include "torvo/crypto/digest.h"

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

// The game server stands in for a machine of its own: while one lives, its threads run on cores
// the client's thread never uses, as they would across a network. On one shared core a client
// loop that never sleeps would make every answer wait for the loop's time slice to end, which
// measures the scheduler rather than either client. Without a second core it changes nothing.
class ServerOnOtherCores {
 public:
  ServerOnOtherCores() {
    ::sched_getaffinity(0, sizeof all_, &all_);
    CPU_ZERO(&client_);
    CPU_ZERO(&server_);
    bool first = true;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &all_)) continue;
      CPU_SET(cpu, first ? &client_ : &server_);
      first = false;
    }
    split_ = CPU_COUNT(&server_) > 0;
    if (split_) ::sched_setaffinity(0, sizeof server_, &server_);  // threads started now inherit it
  }
  /// Call once the server has started its threads.
  void Started() {
    if (split_) ::sched_setaffinity(0, sizeof client_, &client_);
  }
  ~ServerOnOtherCores() { ::sched_setaffinity(0, sizeof all_, &all_); }

 private:
  cpu_set_t all_{}, client_{}, server_{};
  bool split_ = false;
};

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
  ServerOnOtherCores cores;
  devserver::GameServer server;
  if (torvo::Status started = server.Start(); !started.ok()) return state.SkipWithError(started.detail().c_str());
  cores.Started();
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
  ServerOnOtherCores cores;
  devserver::GameServer server;
  if (torvo::Status started = server.Start(); !started.ok()) return state.SkipWithError(started.detail().c_str());
  cores.Started();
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
  socket.LuaDispatchEvent([&](std::int64_t, std::int32_t, const std::string&) { ++delivered; },
                          [&](int code) { connected = connected || code == 0; });
  ConnectSocket(socket, peer.port(), connected);
  std::string incoming;
  for (int i = 0; i < 50; ++i) incoming += Frame(i + 1, 9, std::string(256, 'r'));
  const std::string outgoing(256, 's');
  for (auto _ : state) {
    // Over loopback the 50 frames are in the socket's buffer once the write returns; Run reads
    // them itself (a frame loop that keeps coming is never left waiting for the receive thread).
    peer.Write(incoming);
    for (int i = 0; i < 50; ++i) socket.Send(0, 10, outgoing);
    const std::size_t expected = delivered + 50;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(5);
    while (delivered < expected && std::chrono::steady_clock::now() < deadline) socket.Run();
    const auto end = std::chrono::steady_clock::now();
    if (delivered < expected) return state.SkipWithError("incoming messages did not arrive");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  socket.OnDestroy();
}
BENCHMARK(BM_RunFiftyInFiftyOut)->UseManualTime();

const std::string kKey = "0123456789abcdef";

void BM_Encrypt(benchmark::State& state) {
  const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
  std::string iv(16, 'i');
  for (auto _ : state) {
    ++iv[0];
    std::string out = SocketEncryption::Encrypt(message, kKey, iv);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Encrypt)->Arg(64)->Arg(1024)->Arg(16384);

void BM_EvpCfbAnchor(benchmark::State& state) {
  const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
  std::string out(message.size(), '\0');
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::string iv(16, 'i');
  EVP_EncryptInit_ex2(ctx, cipher, reinterpret_cast<const unsigned char*>(kKey.data()),
                      reinterpret_cast<const unsigned char*>(iv.data()), nullptr);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(message.data()), static_cast<int>(message.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EvpCfbAnchor)->Arg(64)->Arg(1024)->Arg(16384);

template <class F>
void DigestLoop(benchmark::State& state, F digest) {
  const std::string message(static_cast<std::size_t>(state.range(0)), 'd');
  for (auto _ : state) {
    auto out = digest(message);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// One fetched digest, one context reused by hand.
void DigestAnchor(benchmark::State& state, const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  DigestLoop(state, [&](const std::string& m) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out;
    unsigned n = 0;
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, m.data(), m.size());
    EVP_DigestFinal_ex(ctx, out.data(), &n);
    return torvo::HexText(std::span<const std::uint8_t>(out.data(), n));
  });
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}

void BM_Md5(benchmark::State& state) { DigestLoop(state, [](const std::string& m) { return torvo::Md5Hex(m); }); }
void BM_Sha256(benchmark::State& state) { DigestLoop(state, [](const std::string& m) { return torvo::Sha256Hex(m); }); }
void BM_Md5Anchor(benchmark::State& state) { DigestAnchor(state, "MD5"); }
void BM_Sha256Anchor(benchmark::State& state) { DigestAnchor(state, "SHA256"); }
void BM_Md5ByName(benchmark::State& state) {
  DigestLoop(state, [](const std::string& m) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out;
    unsigned n = 0;
    EVP_Digest(m.data(), m.size(), out.data(), &n, EVP_md5(), nullptr);
    return torvo::HexText(std::span<const std::uint8_t>(out.data(), n));
  });
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(1024);
BENCHMARK(BM_Md5Anchor)->Arg(64)->Arg(1024);
BENCHMARK(BM_Md5ByName)->Arg(64)->Arg(1024);
BENCHMARK(BM_Sha256)->Arg(64)->Arg(1024);
BENCHMARK(BM_Sha256Anchor)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
