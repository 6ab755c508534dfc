// The torvo-devserver program's game half: its options, its address line and its exit on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game.pb.h"
#include "net_test_support.h"

extern char** environ;

namespace nettest {
namespace {

class DevServerGame {
 public:
  explicit DevServerGame(std::vector<std::string> args) {
    const char* dir = std::getenv("TORVO_BINARY_DIR");
    const std::string binary = std::string(dir ? dir : ".") + "/apps/devserver/torvo-devserver";
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    std::string line;
    pollfd entry{out[0], POLLIN, 0};
    char c = 0;
    while (::poll(&entry, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("game 127.0.0.1:", 0) == 0) port_ = std::atoi(line.c_str() + 15);
  }

  /// Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int Terminate() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~DevServerGame() { Terminate(); }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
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
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0].id, demo::LOGIN_ACK);
  EXPECT_TRUE(log_.Contains("ClientSocket.ReceiveSorket: frame length -2147483648"));
  socket_.Closed();
  EXPECT_EQ(server.Terminate(), 0);
}

}  // namespace
}  // namespace nettest
