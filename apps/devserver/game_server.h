#pragma once
// The devserver's game server: the client socket's frame protocol carrying the demo protocol
// (demo/proto/game.proto), on 127.0.0.1 only. One thread of its own serves every connection;
// the public operations may be called from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "torvo/core/status.h"

namespace devserver {

struct GameServerOptions {
  int port = 0;             ///< 0 = a free port, chosen when Start binds
  int close_after = 0;      ///< > 0: close each connection right after its N-th message
  bool bad_length = false;  ///< after answering a login, send a frame length of 2 GiB
  bool stall = false;       ///< accept and read, but never answer
};

class GameServer {
 public:
  /// A numbered uplink message the server accepted.
  struct Uplink {
    std::string account;  ///< "" before a login on that connection
    std::int64_t ul = 0;
    std::int32_t proto_id = 0;
    std::string body;
  };

  explicit GameServer(GameServerOptions options = {});
  /// Stops the server if it still runs.
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  /// Binds 127.0.0.1 and starts serving; refused when the port cannot be bound. Success when it
  /// runs already.
  torvo::Status Start();
  /// Closes every connection and joins the thread; idempotent.
  void Stop();
  /// The bound port (after Start).
  int port() const;

  /// Numbered messages accepted so far, in arrival order. A number at or below the highest one
  /// already held for the account is a resend of something received and is not listed again.
  std::vector<Uplink> Uplinks() const;
  /// Connections accepted so far.
  int Connections() const;
  /// Changes the close-after switch for messages that arrive from now on (0 = off).
  void SetCloseAfter(int messages);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
