// The client socket against the devserver's game server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game.pb.h"
#include "game_server.h"
#include "net_test_support.h"

namespace nettest {
namespace {

// Runs the real socket against an in-process game server, one per test. Tests read what arrived
// from messages_ and events_, where code 0 means connected, 2 means an established connection was
// lost and 1 means an attempt was refused.
class GameServerSocketTest : public SocketTest {
 protected:
  // A failed assertion here only leaves this helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void StartServer(devserver::GameServerOptions options = {}) {
    server_ = std::make_unique<devserver::GameServer>(options);
    const torvo::Status started = server_->Start();
    ASSERT_TRUE(started.ok()) << started;
  }

  static std::string Login(const std::string& account) {
    demo::LoginReq req;
    req.set_account(account);
    return req.SerializeAsString();
  }

  static std::string Echo(const std::string& payload) {
    demo::EchoReq req;
    req.set_payload(payload);
    return req.SerializeAsString();
  }

  int Count(int id) const {
    int n = 0;
    for (const Frame& m : messages_) n += m.id == id;
    return n;
  }

  // Parses every matching frame into the same object. ParseFromString clears it first, so the last
  // one wins. With no match the result is a default message.
  template <class T>
  T Last(int id) const {
    T parsed;
    for (const Frame& m : messages_) {
      if (m.id == id) {
        EXPECT_TRUE(parsed.ParseFromString(m.body));
      }
    }
    return parsed;
  }

  std::unique_ptr<devserver::GameServer> server_;
};

TEST_F(GameServerSocketTest, ConnectLoginEcho) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // Both messages are queued before there is a connection and must go out, login first, once it is
  // made.
  socket_.SendPriority(0, demo::LOGIN_REQ, Login("ann"));
  // The explicit length 9 keeps the zero byte in the middle; a plain literal would end after ping.
  socket_.Send(1, demo::ECHO_REQ, Echo(std::string("ping\0pong", 9)));
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server_->port()));
  ASSERT_TRUE(RunUntil([&] { return Count(demo::CONFIRM) == 1; }));

  std::vector<int> ids;
  std::vector<std::int64_t> numbers;
  for (const Frame& m : messages_) {
    ids.push_back(m.id);
    numbers.push_back(m.sn);
  }
  EXPECT_EQ(ids, (std::vector<int>{demo::LOGIN_ACK, demo::PUSH, demo::ECHO_ACK, demo::CONFIRM}));
  // The server's frames are numbered from 1 without gaps, across all message kinds.
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(Last<demo::LoginAck>(demo::LOGIN_ACK).result(), 0);
  EXPECT_EQ(Last<demo::Push>(demo::PUSH).text(), "welcome ann");
  EXPECT_EQ(Last<demo::EchoAck>(demo::ECHO_ACK).payload(), std::string("ping\0pong", 9));
  EXPECT_EQ(Last<demo::Confirm>(demo::CONFIRM).highest_uplink(), 1);
  EXPECT_EQ(events_, std::vector<int>{0});
}

TEST_F(GameServerSocketTest, LostConnectionGivesEventTwoOnce) {
  ASSERT_NO_FATAL_FAILURE(StartServer({.close_after = 1}));
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server_->port()));
  socket_.Send(0, demo::LOGIN_REQ, Login("lee"));
  ASSERT_TRUE(RunUntil([&] { return CountEvents(2) > 0; }));
  // Sending on the lost connection must not raise the event a second time; the extra runs give it
  // the chance to.
  socket_.Send(0, demo::ECHO_REQ, Echo("into the void"));
  RunTimes(30);
  EXPECT_EQ(events_, (std::vector<int>{0, 2}));
  EXPECT_EQ(log_.Count("ClientSocket.ReceiveSorket: "), 1u);
}

TEST_F(GameServerSocketTest, ReconnectionResendsEveryUnconfirmedMessageInOrder) {
  // The first connection ends after the login and the first two numbered messages.
  ASSERT_NO_FATAL_FAILURE(StartServer({.close_after = 3}));
  socket_.SendPriority(0, demo::LOGIN_REQ, Login("bob"));
  for (int ul = 1; ul <= 5; ++ul) socket_.Send(ul, demo::ECHO_REQ, Echo("e" + std::to_string(ul)));
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server_->port()));
  ASSERT_TRUE(RunUntil([&] { return CountEvents(2) > 0; }));
  // The limit of three counts the login too, so only messages 1 and 2 were taken as numbered
  // uplinks.
  ASSERT_EQ(server_->Uplinks().size(), 2u);
  server_->SetCloseAfter(0);

  socket_.Closed();
  // Holds back the numbered messages until the server has said what it already has. The priority
  // login still passes.
  socket_.IsSuspendSend(true);
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server_->port()));
  // The acknowledgement from the first connection is still in messages_, so the wait below needs
  // this starting count.
  const int logins = Count(demo::LOGIN_ACK);
  socket_.SendPriority(0, demo::LOGIN_REQ, Login("bob"));
  ASSERT_TRUE(RunUntil([&] { return Count(demo::LOGIN_ACK) > logins; }));
  const std::int64_t held = Last<demo::LoginAck>(demo::LOGIN_ACK).last_uplink();
  EXPECT_EQ(held, 2);
  // The server holds up to 2, so sending resumes with 3, 4 and 5.
  EXPECT_EQ(socket_.ReconnectionRevise(held), 5);
  socket_.IsSuspendSend(false);
  // Five in total: a repeated 1 or 2 would shift the entries and fail the comparison below.
  ASSERT_TRUE(RunUntil([&] { return server_->Uplinks().size() == 5; }));

  const auto uplinks = server_->Uplinks();
  for (int ul = 1; ul <= 5; ++ul) {
    const auto& u = uplinks[static_cast<std::size_t>(ul - 1)];
    EXPECT_EQ(u.account, "bob");
    EXPECT_EQ(u.ul, ul);
    demo::EchoReq req;
    ASSERT_TRUE(req.ParseFromString(u.body));
    EXPECT_EQ(req.payload(), "e" + std::to_string(ul));
  }
  EXPECT_EQ(server_->Connections(), 2);
}

TEST_F(GameServerSocketTest, HugeLengthEndsTheLoopWithoutAllocating) {
  ASSERT_NO_FATAL_FAILURE(StartServer({.bad_length = true}));
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server_->port()));
  socket_.Send(0, demo::LOGIN_REQ, Login("eve"));
  ASSERT_TRUE(RunUntil([&] { return CountEvents(2) > 0; }));
  // The valid login answer is delivered before the bad frame ends the connection.
  EXPECT_EQ(Count(demo::LOGIN_ACK), 1);
  EXPECT_EQ(log_.Texts(torvo::LogLevel::kError),
            std::vector<std::string>{"ClientSocket.ReceiveSorket: frame length -2147483648 is outside 10 to 16777216"});
}

TEST_F(GameServerSocketTest, RefusedConnectionRaisesEventOneOnlyWhileConnected) {
  // A first attempt, with no connection made yet, is only logged.
  port_ = torvo::testing::ClosedPort();
  socket_.Connect();
  ASSERT_TRUE(RunUntil([&] { return log_.Contains("ConnectCallback:"); }));
  // Keeps running after the log line, so that a wrongly raised event would have time to arrive.
  RunTimes(10);
  EXPECT_TRUE(events_.empty());

  // After a connection was made and lost (the scripts did not call Closed), it is reported.
  ASSERT_NO_FATAL_FAILURE(StartServer({.close_after = 1}));
  ASSERT_NO_FATAL_FAILURE(ConnectTo(server_->port()));
  socket_.Send(0, demo::LOGIN_REQ, Login("kim"));
  ASSERT_TRUE(RunUntil([&] { return CountEvents(2) > 0; }));
  port_ = torvo::testing::ClosedPort();
  socket_.Connect();
  ASSERT_TRUE(RunUntil([&] { return CountEvents(1) > 0; }));
  EXPECT_EQ(events_, (std::vector<int>{0, 2, 1}));
  // Both refusals are logged, but only the second one, after an earlier connection, raised an
  // event.
  EXPECT_EQ(log_.Count("ConnectCallback:connect: Connection refused"), 2u);
}

}  // namespace
}  // namespace nettest
