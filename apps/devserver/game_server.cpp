/*
 * Runs a loopback TCP server that exchanges length-prefixed, numbered frames and answers login,
 * echo and heartbeat requests. Accept makes a Session per connection, which alternates ReadHeader
 * and ReadPayload, passes the frame to Handle and sends replies through Write, Queue and
 * WriteNext. Start binds on the caller's thread, then leaves the io_context to one server thread;
 * Stop posts the closing work to that thread and joins it. The record of numbered messages is read
 * by callers too, so it sits behind state_lock.
 */
#include "game_server.h"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "game.pb.h"

namespace devserver {
namespace {

// The same limit the client applies: nothing larger is a frame of this protocol.
constexpr std::uint32_t kMaxFrameLength = 16 * 1024 * 1024;

// Lays out 4 bytes of length, 8 of message number and 2 of id, big-endian, then the body. The
// length counts what follows it, hence the 10: a 290-byte body gives 300, sent as 00 00 01 2C, and
// 304 bytes in total.
std::string Frame(std::int64_t sn, int id, const std::string& body) {
  std::string frame(14, '\0');
  const auto length = static_cast<std::uint32_t>(body.size() + 10);
  const auto number = static_cast<std::uint64_t>(sn);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(length >> (24 - 8 * i));
  for (int i = 0; i < 8; ++i) frame[4 + i] = static_cast<char>(number >> (56 - 8 * i));
  frame[12] = static_cast<char>((id >> 8) & 0xFF);
  frame[13] = static_cast<char>(id & 0xFF);
  return frame + body;
}

std::uint64_t ReadBigEndian(const char* bytes, int count) {
  std::uint64_t value = 0;
  // The unsigned cast matters where char is signed: 0x80 would otherwise widen to a negative value
  // and set the higher bits of the result.
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

struct GameServer::Impl {
  class Session;

  explicit Impl(GameServerOptions o) : options(o), close_after(o.close_after) {}

  GameServerOptions options;
  std::atomic<int> close_after;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;
  int bound_port = 0;
  std::atomic<int> connections{0};
  bool running = false;

  // Guards what tests read while the server thread writes it.
  mutable std::mutex state_lock;
  std::map<std::string, std::int64_t> highest;  // account -> highest uplink number held
  std::vector<Uplink> uplinks;
  std::set<std::shared_ptr<Session>> sessions;  // server thread only
  std::int64_t next_player_id = 1000;

  void Accept();
};

// Pending reads and writes hold a shared_ptr to the session, so it can leave `sessions` and still
// live until its last handler has run. It must be owned by a shared_ptr before Start or Close is
// called.
class GameServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, asio::ip::tcp::socket socket) : server_(server), socket_(std::move(socket)) {}

  void Start() { ReadHeader(); }

  // May run more than once: closing makes pending operations end with an error, and their handlers
  // come back here. Erasing an absent session changes nothing.
  void Close() {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.sessions.erase(shared_from_this());
  }

 private:
  void ReadHeader() {
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](asio::error_code error, std::size_t) {
      if (error) return self->Close();
      const auto length = static_cast<std::uint32_t>(ReadBigEndian(self->header_, 4));
      if (length < 10 || length > kMaxFrameLength) {
        std::fprintf(stderr, "torvo-devserver: game: frame length %u refused, connection closed\n", length);
        return self->Close();
      }
      // The length is at least 10 here, which lets Handle take the 8-byte number and 2-byte id
      // without a size check.
      self->payload_.resize(length);
      self->ReadPayload();
    });
  }

  void ReadPayload() {
    asio::async_read(socket_, asio::buffer(payload_), [self = shared_from_this()](asio::error_code error, std::size_t) {
      if (error) return self->Close();
      ++self->received_;
      self->Handle();
      const int close_after = self->server_.close_after.load();
      // Frames of every kind count. With >=, a limit set below the current count still acts: after
      // 5 messages, a limit of 2 closes at the 6th.
      if (close_after > 0 && self->received_ >= close_after) return self->Close();
      self->ReadHeader();
    });
  }

  // Deals with the request first and its number second, so a numbered login is filed under the
  // account it has just named. If that account held 7 and the login carries 8, LOGIN_ACK reports 7
  // and the CONFIRM after it 8. With stall set, accounts and uplinks are still recorded.
  void Handle() {
    const auto ul = static_cast<std::int64_t>(ReadBigEndian(payload_.data(), 8));
    const auto id = static_cast<int>(ReadBigEndian(payload_.data() + 8, 2));
    const std::string body = payload_.substr(10);
    const bool answer = !server_.options.stall;

    switch (id) {
      case demo::LOGIN_REQ: {
        demo::LoginReq req;
        demo::LoginAck ack;
        if (!req.ParseFromString(body)) {
          ack.set_result(1);
        } else {
          account_ = req.account();
          std::lock_guard lock(server_.state_lock);
          ack.set_player_id(server_.next_player_id++);
          ack.set_last_uplink(server_.highest[account_]);
        }
        if (answer) {
          Write(demo::LOGIN_ACK, ack.SerializeAsString());
          demo::Push push;
          push.set_text("welcome " + account_);
          Write(demo::PUSH, push.SerializeAsString());
          // Queued raw, past Frame, so it takes no downlink number. The explicit size keeps the
          // zero bytes, at which the literal would otherwise end.
          if (server_.options.bad_length) Queue(std::string("\x80\x00\x00\x00", 4));
        }
        break;
      }
      case demo::ECHO_REQ: {
        demo::EchoReq req;
        if (answer && req.ParseFromString(body)) {
          demo::EchoAck ack;
          ack.set_payload(req.payload());
          Write(demo::ECHO_ACK, ack.SerializeAsString());
        }
        break;
      }
      case demo::HEARTBEAT_REQ: {
        demo::Heartbeat req;
        if (answer && req.ParseFromString(body)) {
          demo::HeartbeatAck ack;
          ack.set_client_time(req.client_time());
          ack.set_server_time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
          Write(demo::HEARTBEAT_ACK, ack.SerializeAsString());
        }
        break;
      }
      default:
        break;
    }

    if (ul != 0) {
      std::int64_t held = 0;
      {
        std::lock_guard lock(server_.state_lock);
        std::int64_t& highest = server_.highest[account_];
        // Gaps are accepted, late numbers are not: after 5 and 9, a 7 counts as a resend. It is
        // still confirmed, with 9, so the sender learns what is held.
        if (ul > highest) {
          highest = ul;
          server_.uplinks.push_back({account_, ul, id, body});
        }
        held = highest;
      }
      if (answer) {
        demo::Confirm confirm;
        confirm.set_highest_uplink(held);
        Write(demo::CONFIRM, confirm.SerializeAsString());
      }
    }
  }

  void Write(int id, const std::string& body) { Queue(Frame(++downlink_, id, body)); }

  void Queue(std::string bytes) {
    out_.push_back(std::move(bytes));
    // A size of 1 means that no write was in flight. Otherwise the running write picks up the new
    // bytes when it finishes; two overlapping async_write calls could mix their output.
    if (out_.size() == 1) WriteNext();
  }

  void WriteNext() {
    // The buffer refers to the front string, which therefore stays queued until the write
    // completes. Appending to a deque leaves references to its elements valid.
    asio::async_write(socket_, asio::buffer(out_.front()), [self = shared_from_this()](asio::error_code error, std::size_t) {
      if (error) return self->Close();
      self->out_.pop_front();
      if (!self->out_.empty()) self->WriteNext();
    });
  }

  Impl& server_;
  asio::ip::tcp::socket socket_;
  char header_[4] = {};
  std::string payload_;
  std::string account_;
  std::int64_t downlink_ = 0;
  int received_ = 0;
  std::deque<std::string> out_;
};

void GameServer::Impl::Accept() {
  acceptor.async_accept([this](asio::error_code error, asio::ip::tcp::socket socket) {
    if (error) {
      // Closing the acceptor in Stop leads here; not accepting again is what lets run() run out of
      // work.
      if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
      std::fprintf(stderr, "torvo-devserver: game: accept: %s\n", error.message().c_str());
    } else {
      asio::error_code ignored;
      socket.set_option(asio::ip::tcp::no_delay(true), ignored);
      ++connections;
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions.insert(session);
      session->Start();
    }
    Accept();
  });
}

GameServer::GameServer(GameServerOptions options) : impl_(std::make_unique<Impl>(options)) {}

GameServer::~GameServer() { Stop(); }

torvo::Status GameServer::Start() {
  if (impl_->running) return torvo::Status::Ok();
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(),
                                         static_cast<unsigned short>(impl_->options.port));
  asio::error_code ec;
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    asio::error_code ignored;
    impl_->acceptor.close(ignored);
    return torvo::Status::Refused("game server: cannot listen on 127.0.0.1:" + std::to_string(impl_->options.port) +
                                  ": " + ec.message());
  }
  impl_->bound_port = impl_->acceptor.local_endpoint().port();
  // Must come before the thread starts, because run() returns at once when nothing is pending.
  impl_->Accept();
  impl_->running = true;
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
  return torvo::Status::Ok();
}

void GameServer::Stop() {
  if (!impl_->running) return;
  impl_->running = false;
  asio::post(impl_->io, [impl = impl_.get()] {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    // Close erases from the set, so the loop walks a copy.
    auto sessions = impl->sessions;
    for (const auto& session : sessions) session->Close();
  });
  impl_->thread.join();
}

int GameServer::port() const { return impl_->bound_port; }

std::vector<GameServer::Uplink> GameServer::Uplinks() const {
  std::lock_guard lock(impl_->state_lock);
  return impl_->uplinks;
}

int GameServer::Connections() const { return impl_->connections.load(); }

void GameServer::SetCloseAfter(int messages) { impl_->close_after = messages; }

}  // namespace devserver
