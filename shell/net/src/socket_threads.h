#pragma once
// The threads a ClientSocket starts: one worker running the completions of connects and sends,
// and one receive thread per successful connection.

#include <asio.hpp>

#include <atomic>
#include <memory>
#include <thread>

#include "connection.h"
#include "net/client_socket.h"

struct ClientSocket::Worker {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
  std::thread thread;

  Worker();
  /// Stops the completions; the ones not yet run are dropped with the io_context.
  void Stop();
  ~Worker();
};

struct ClientSocket::ReceiveThread {
  std::shared_ptr<Connection> conn;
  std::atomic<bool> done{false};
  std::thread thread;
};
