// The client socket against a raw loopback peer: the send lists, numbering and the receive loop.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "net_test_support.h"

namespace nettest {
namespace {

using std::chrono::milliseconds;

TEST(ClientSocketSingletonTest, SecondConstructionIsRefused) {
  ClientSocket first;
  EXPECT_EQ(&ClientSocket::GetInstance(), &first);
  try {
    ClientSocket second;
    FAIL() << "a second instance was constructed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "单件实例错误");
  }
}

TEST(IPv6UtilsTest, AlwaysAnswersIpv4) { EXPECT_EQ(IPv6Utils::GetIPv6("10.1.2.3", "5200"), "10.1.2.3&&ipv4"); }

TEST(ClientSocketLogTest, LogBytesWritesDecimalValuesWithoutSeparators) {
  torvo::LogCapture log;
  ClientSocket::LogBytes(std::string("\x01\x00\x0a\xff", 4));
  EXPECT_EQ(log.Texts(torvo::LogLevel::kError), std::vector<std::string>{"1010255"});
}

TEST_F(SocketTest, EventsArriveEveryThirdRunAndMessagesMayComeFirst) {
  RawPeer peer;
  port_ = peer.port();
  socket_.Connect();
  ASSERT_TRUE(peer.Write(MakeFrame(1, 2, "early")));
  ASSERT_TRUE(WaitPending(1));
  ASSERT_EQ(socket_.PendingReceiveCount(), 1u);
  socket_.Run();
  EXPECT_EQ(messages_, (std::vector<Frame>{{1, 2, "early"}}));
  socket_.Run();
  EXPECT_TRUE(events_.empty());
  socket_.Run();
  EXPECT_EQ(events_, std::vector<int>{0});
}

TEST_F(SocketTest, UnnumberedMessagesGoFiftyPerPassAndAreForgotten) {
  RawPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  for (int i = 0; i < 60; ++i) socket_.Send(0, 100 + i, "m" + std::to_string(i));
  socket_.Run();
  EXPECT_EQ(FramesBeforeSentinel(peer).size(), 50u);
  socket_.Run();
  ASSERT_TRUE(peer.WaitFrames(61));
  auto frames = peer.Frames();
  frames.erase(frames.begin() + 50);  // the sentinel
  for (int i = 0; i < 60; ++i) EXPECT_EQ(frames[i], (Frame{0, 100 + i, "m" + std::to_string(i)}));
  EXPECT_EQ(socket_.ReconnectionRevise(0), 0);  // nothing was kept
}

TEST_F(SocketTest, FramesLargerThanTheSocketBufferGoOutWholeAndInOrder) {
  RawPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  const std::string big_a(3 << 20, 'a');
  const std::string big_b(3 << 20, 'b');
  socket_.Send(0, 1, big_a);
  socket_.Send(0, 2, "small");
  socket_.Send(0, 3, big_b);
  socket_.Run();
  socket_.Send(0, 4, "next pass");  // queued behind the write still in flight
  socket_.Run();
  ASSERT_TRUE(peer.WaitFrames(4, 10));
  EXPECT_EQ(peer.Frames(), (std::vector<Frame>{{0, 1, big_a}, {0, 2, "small"}, {0, 3, big_b}, {0, 4, "next pass"}}));
}

TEST_F(SocketTest, NumberedMessagesAreKeptUntilCleaned) {
  RawPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  for (int ul = 1; ul <= 5; ++ul) socket_.Send(ul, 7, "n" + std::to_string(ul));
  socket_.Run();
  ASSERT_TRUE(peer.WaitFrames(5));

  socket_.ProtoCount(99);  // not in the list: logs, changes nothing
  socket_.ProtoCount(2);   // everything after 2 goes again
  socket_.Run();
  ASSERT_TRUE(peer.WaitFrames(8));
  std::vector<std::int64_t> numbers;
  for (const Frame& f : peer.Frames()) numbers.push_back(f.sn);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 3, 4, 5}));
  EXPECT_EQ(log_.Texts(torvo::LogLevel::kError), (std::vector<std::string>{"ProtoCount 99", "ProtoCount 2"}));

  socket_.ProtoClean(42);  // no such number: nothing removed
  socket_.ProtoClean(3);   // drops 1, 2 and 3; 4 and 5 stay
  EXPECT_EQ(socket_.ReconnectionRevise(0), 2);
  socket_.Run();
  ASSERT_TRUE(peer.WaitFrames(10));
  const auto frames = peer.Frames();
  EXPECT_EQ(frames[8], (Frame{1, 7, "n4"}));
  EXPECT_EQ(frames[9], (Frame{2, 7, "n5"}));

  socket_.ProtoClean(0);
  EXPECT_EQ(socket_.ReconnectionRevise(0), 0);
}

TEST_F(SocketTest, ReconnectionReviseKeepsRenumbersAndResends) {
  struct Case {
    std::vector<std::int64_t> numbers;
    std::vector<std::int64_t> drop;
    std::int64_t ul;
    std::int64_t last;
    std::vector<Frame> sent;
  };
  const Case cases[] = {
      {{3, 6, 0, 8}, {8}, 5, 6, {{6, 1, "6"}}},
      {{7, 9}, {}, 5, 7, {{6, 1, "7"}, {7, 1, "9"}}},
      {{2, 4}, {}, 5, 5, {}},
  };
  for (const Case& c : cases) {
    RawPeer peer;
    socket_.ProtoClean(0);
    for (const std::int64_t n : c.numbers) socket_.Send(n, 1, std::to_string(n));
    socket_.ReconnectionReviseProto(c.drop);
    EXPECT_EQ(socket_.ReconnectionRevise(c.ul), c.last);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
    socket_.Run();
    EXPECT_EQ(FramesBeforeSentinel(peer), c.sent) << "revise at " << c.ul;
    socket_.Closed();  // before the peer goes, so its end is not reported
  }
}

TEST_F(SocketTest, PriorityMessagesGoWhileSendingIsSuspended) {
  RawPeer peer;
  // Before the connection, priority messages wait like the others.
  socket_.SendPriority(0, 1, "login");
  socket_.IsSuspendSend(true);
  for (int ul = 1; ul <= 3; ++ul) socket_.Send(ul, 2, "n" + std::to_string(ul));
  socket_.Run();
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  ASSERT_TRUE(peer.WaitFrames(1));
  socket_.SendPriority(9, 3, "again");
  socket_.Run();
  EXPECT_EQ(FramesBeforeSentinel(peer), (std::vector<Frame>{{0, 1, "login"}, {9, 3, "again"}}));

  socket_.IsSuspendSend(false);
  socket_.Run();
  ASSERT_TRUE(peer.WaitFrames(6));
  const auto frames = peer.Frames();  // frames[2] is the sentinel
  EXPECT_EQ(frames[3], (Frame{1, 2, "n1"}));
  EXPECT_EQ(frames[4], (Frame{2, 2, "n2"}));
  EXPECT_EQ(frames[5], (Frame{3, 2, "n3"}));
  // Priority messages are never kept.
  EXPECT_EQ(socket_.ReconnectionRevise(0), 3);
}

TEST_F(SocketTest, IncomingFramesAreSplitAndDeliveredFiftyPerRun) {
  RawPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  std::string stream;
  for (int i = 1; i <= 60; ++i) stream += MakeFrame(i, i, std::string(static_cast<std::size_t>(i), 'x'));
  // The first frame arrives in pieces, the rest in one write.
  ASSERT_TRUE(peer.Write(stream.substr(0, 3)));
  std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(peer.Write(stream.substr(3, 10)));
  std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(peer.Write(stream.substr(13)));
  ASSERT_TRUE(WaitPending(60));
  ASSERT_EQ(socket_.PendingReceiveCount(), 60u);
  socket_.Run();
  EXPECT_EQ(messages_.size(), 50u);
  socket_.Run();
  ASSERT_EQ(messages_.size(), 60u);
  for (int i = 1; i <= 60; ++i) EXPECT_EQ(messages_[i - 1], (Frame{i, i, std::string(static_cast<std::size_t>(i), 'x')}));
}

TEST_F(SocketTest, TheReceiveThreadReadsOnceRunStaysAway) {
  RawPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  // The frame loop keeps coming until the first message is delivered, so the receive thread is
  // resting, leaving the socket to Run, when the loop stops.
  ASSERT_TRUE(peer.Write(MakeFrame(1, 3, "a")));
  ASSERT_TRUE(RunUntil([&] { return messages_.size() == 1; }));
  ASSERT_TRUE(peer.Write(MakeFrame(2, 3, "b") + MakeFrame(3, 3, "c")));
  ASSERT_TRUE(WaitPending(2)) << "nothing read the socket while Run stayed away";
  socket_.Run();
  EXPECT_EQ(messages_, (std::vector<Frame>{{1, 3, "a"}, {2, 3, "b"}, {3, 3, "c"}}));
}

TEST_F(SocketTest, ExceptionFromTheMessageCallbackIsLoggedAndDeliveryGoesOn) {
  RawPeer peer;
  std::vector<std::int64_t> seen;
  socket_.LuaDispatchEvent(
      [&](std::int64_t sn, std::int32_t, const std::string&) {
        seen.push_back(sn);
        if (sn == 1) throw std::runtime_error("script error in dispatch");
      },
      [this](int code) { events_.push_back(code); });
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  ASSERT_TRUE(peer.Write(MakeFrame(1, 5, "a") + MakeFrame(2, 5, "b")));
  ASSERT_TRUE(RunUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(log_.Texts(torvo::LogLevel::kException), std::vector<std::string>{"script error in dispatch"});
}

TEST_F(SocketTest, IncomingLengthBounds) {
  struct Case {
    std::string bytes;
    bool delivered;  // otherwise the loop ends with event 2
    std::string error;
  };
  const Case cases[] = {
      {MakeFrame(4, 0xFFFF, ""), true, ""},
      {LengthField(9) + std::string(9, '\0'), false, "ClientSocket.ReceiveSorket: frame length 9 is outside 10 to 1024"},
      {LengthField(1025), false, "ClientSocket.ReceiveSorket: frame length 1025 is outside 10 to 1024"},
      {LengthField(0x80000000u), false, "ClientSocket.ReceiveSorket: frame length -2147483648 is outside 10 to 1024"},
  };
  socket_.SetMaxFrameLength(1024);
  for (const Case& c : cases) {
    RawPeer peer;
    messages_.clear();
    events_.clear();
    log_.Clear();
    ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
    ASSERT_TRUE(peer.Write(c.bytes));
    if (c.delivered) {
      ASSERT_TRUE(RunUntil([&] { return !messages_.empty(); }));
      EXPECT_EQ(messages_[0], (Frame{4, 0xFFFF, ""}));
      socket_.Closed();
      // The loop's closing line comes from its own thread: waited for, so the next case starts clean.
      ASSERT_TRUE(RunUntil([&] { return log_.Contains("closed by this side"); }));
    } else {
      ASSERT_TRUE(RunUntil([&] { return CountEvents(2) > 0; }));
      EXPECT_EQ(log_.Texts(torvo::LogLevel::kError), std::vector<std::string>{c.error});
    }
    socket_.Closed();  // before the peer goes, so its end is not reported
  }
}

TEST_F(SocketTest, ClosedEndsTheConnectionWithoutAnEvent) {
  RawPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
  socket_.Closed();
  socket_.Send(0, 1, "held");
  // The receive loop ends with its line, which says who closed the socket.
  const std::string line = "ClientSocket.ReceiveSorket: the socket was closed by this side";
  ASSERT_TRUE(RunUntil([&] { return log_.Count(line) > 0; }));
  RunTimes(30);
  EXPECT_EQ(events_, std::vector<int>{0});
  EXPECT_EQ(log_.Texts(torvo::LogLevel::kError), std::vector<std::string>{line});
  EXPECT_TRUE(peer.Frames().empty());
}

// Before any connection `_isConnect` is clear, so a refused attempt raises nothing; an attempt
// that cannot even begin must still be heard of, or the scripts wait for ever.
TEST_F(SocketTest, AnAttemptThatCannotStartIsEventOneWithItsLine) {
  struct Case {
    std::string ip;
    int port;
    std::string line;
  };
  const Case cases[] = {
      {"", 5200, "ConnectCallback:connect: no game-server host is configured"},
      {"127.0.0.1", 0, "ConnectCallback:connect: invalid port 0"},
      {"127.0.0.1", 65536, "ConnectCallback:connect: invalid port 65536"},
  };
  for (const Case& c : cases) {
    events_.clear();
    log_.Clear();
    ip_ = c.ip;
    port_ = c.port;
    socket_.Connect();
    ASSERT_TRUE(RunUntil([&] { return !events_.empty(); })) << c.line;
    RunTimes(6);
    EXPECT_EQ(events_, std::vector<int>{1}) << c.line;
    EXPECT_EQ(log_.Texts(torvo::LogLevel::kError), std::vector<std::string>{c.line});
  }
  // A good address afterwards connects as usual.
  RawPeer peer;
  ip_ = "127.0.0.1";
  ASSERT_NO_FATAL_FAILURE(ConnectTo(peer.port()));
}

TEST_F(SocketTest, OnDestroyEmptiesEverythingAndCanConnectAgain) {
  RawPeer first;
  ASSERT_NO_FATAL_FAILURE(ConnectTo(first.port()));
  socket_.Send(1, 1, "kept");
  socket_.OnDestroy();
  EXPECT_EQ(socket_.ReconnectionRevise(0), 0);

  RawPeer second;
  // The callbacks were dropped with everything else.
  socket_.LuaDispatchEvent([this](std::int64_t sn, std::int32_t id, const std::string& b) { messages_.push_back({sn, id, b}); },
                           [this](int code) { events_.push_back(code); });
  ASSERT_NO_FATAL_FAILURE(ConnectTo(second.port()));
  socket_.Send(0, 2, "after");
  socket_.Run();
  ASSERT_TRUE(second.WaitFrames(1));
  EXPECT_EQ(second.Frames()[0], (Frame{0, 2, "after"}));
}

}  // namespace
}  // namespace nettest
