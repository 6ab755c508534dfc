#pragma once
// Ports for tests that need a peer which is not there, or one that is there and stays silent.

namespace torvo::testing {

/// A port on 127.0.0.1 that this process bound and closed again: connecting to it is refused
/// (unless another program takes it in between, which a fresh ephemeral port makes unlikely).
/// Never a well-known port that a machine may happen to serve.
int ClosedPort();

/// A socket listening on 127.0.0.1 (free port) that never accepts: connections to it complete
/// and wait in its backlog. Closed with the object.
class ListeningPort {
 public:
  ListeningPort();
  ~ListeningPort();
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;
  /// -1 when no socket could be bound.
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = -1;
};

}  // namespace torvo::testing
