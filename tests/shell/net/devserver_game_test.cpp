// The torvo-devserver program's game half: its options, its address line and its exit on SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "game.pb.h"
#include "net_test_support.h"

namespace nettest {
namespace {

// The port stays 0 when the program did not start, printed no line within ten seconds, or printed
// some other first line, so a test checks port() before it connects.
class DevServerGame {
 public:
  explicit DevServerGame(std::vector<std::string> args) : process_(WithProgram(std::move(args))) {
    std::string line;
    const std::string prefix = "game 127.0.0.1:";
    if (process_.started() && process_.ReadLine(&line, std::chrono::seconds(10)) && line.rfind(prefix, 0) == 0)
      port_ = std::atoi(line.c_str() + prefix.size());
  }

  /// Sends SIGTERM and returns the exit status.
  int Terminate() { return process_.Terminate(std::chrono::seconds(10)); }
  int port() const { return port_; }

 private:
  static std::vector<std::string> WithProgram(std::vector<std::string> args) {
    const char* dir = std::getenv("TORVO_BINARY_DIR");
    args.insert(args.begin(), std::string(dir ? dir : ".") + "/apps/devserver/torvo-devserver");
    return args;
  }
  ChildProcess process_;
  int port_ = 0;
};

TEST_F(SocketTest, DevServerProgramServesTheGameWithItsFaultSwitches) {
  DevServerGame server({"--game-port", "0", "--game-bad-length"});
  ASSERT_GT(server.port(), 0) << "no \"game 127.0.0.1:PORT\" line";
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server.port()));
  demo::LoginReq login;
  login.set_account("zoe");
  socket_.Send(0, demo::LOGIN_REQ, login.SerializeAsString());
  ASSERT_TRUE(RunUntil([&] { return CountEvents(2) > 0; }));
  // The login answer has to be delivered even though the stream breaks afterwards: event 2 reports
  // the bad length, not a lost login.
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0].id, demo::LOGIN_ACK);
  // The bytes 80 00 00 00 read as a signed 32-bit length are -2147483648.
  EXPECT_TRUE(log_.Contains("ClientSocket.ReceiveSorket: frame length -2147483648"));
  socket_.Closed();
  EXPECT_EQ(server.Terminate(), 0);
}

}  // namespace
}  // namespace nettest
