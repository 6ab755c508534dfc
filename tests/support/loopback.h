#pragma once
// Ports for tests that need a peer which is not there.

namespace torvo::testing {

/// A port on 127.0.0.1 that this process bound and closed again: connecting to it is refused
/// (unless another program takes it in between, which a fresh ephemeral port makes unlikely).
/// Never a well-known port that a machine may happen to serve.
int ClosedPort();

}  // namespace torvo::testing
