#pragma once
// The one TCP connection to the game server, driven by the scripts.
//
// Threads: every public operation is for the main thread. Connect and send completions run on
// one worker thread; each successful connection has its own receive thread. Run reads what has
// arrived itself, so a frame loop that runs often gets its answers without a thread hop; the
// receive thread waits for bytes and reads them only when Run has not come for 100 ms. Nothing
// reaches the scripts except inside Run, on the main thread, and never while a lock is held.
// Three process-wide locks guard what those threads share: RecLocker (the receive list),
// SendLocker (the send lists, the send position, the suspension flag) and EventLocker (the
// event list); each connection's inbox lock guards its bytes not yet split into frames. Lock
// order: EventLocker may be taken inside SendLocker, never the reverse; RecLocker and
// EventLocker may be taken inside an inbox lock, never the reverse; RecLocker is never nested.
//
// Event codes handed to the event callback: 0 connected, 1 connection attempt failed,
// 2 connection lost. 1 and 2 are raised only while `_isConnect` is set and the failing socket
// is still the current one; any other failure is only logged.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launch/event_utils.h"
#include "net/proto_msg.h"

namespace torvo {
class PackageSettings;
}

/// What Connect reads at each call: `Ip` and `Port` are the game-server address, `OS` the
/// platform code (0 Editor, 1 ANDROID, 2 IOS, 3 WINDOWS). By default they are ServerConfig.Ip,
/// ServerConfig.Port and AssetDataPath.OS as they stand at that moment.
struct ClientSocketConfig {
  std::string Ip;
  int Port = 0;
  int OS = 0;
};

class ClientSocket {
 public:
  /// Sequence number (downlink), message id (0..65535), body bytes (valid during the call only).
  /// Called on the main thread.
  using SocketDispatchEvent = EventUtils::SocketDispatchEvent;
  /// An event code. Called on the main thread.
  using EventWithInt = EventUtils::EventWithInt;

  /// Frames longer than this are refused unless the build setting "MaxFrameLength" says otherwise.
  static constexpr std::int64_t kDefaultMaxFrameLength = 16 * 1024 * 1024;

  /// The process-wide instance (an entry of ShellServices, whose release joins its threads),
  /// created on first call; an instance a caller constructed while it lives.
  static ClientSocket& GetInstance();

  /// Registers the instance. Throws std::logic_error("单件实例错误") when one exists.
  ClientSocket();
  /// Tears down as OnDestroy does, joins every thread and unregisters the instance.
  ~ClientSocket();
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  /// Stores the message callback and the event callback (either may be empty).
  void LuaDispatchEvent(SocketDispatchEvent dispatch, EventWithInt evt);
  /// Replaces the uplink numbers that ReconnectionRevise drops.
  void ReconnectionReviseProto(std::vector<std::int64_t> reconnectionReviseProto);
  /// Opens a new connection to the configured address and returns at once; the outcome arrives
  /// as event 0 or 1. The previous socket is not closed here (call Closed first). An attempt
  /// that cannot start (no host, a port outside 1..65535, no socket to be had) is reported as
  /// event 1 with a "ConnectCallback:" error line even before any connection was made, so that
  /// the scripts never wait for an outcome that cannot come.
  void Connect();
  /// Clears `_isConnect` and closes the current socket. Queues no event; kept and unsent
  /// messages stay for a later ReconnectionRevise.
  void Closed();
  /// While set, normal messages wait; priority messages still go.
  void IsSuspendSend(bool isSuspend);
  /// Queues a normal message. `ul` 0 = sent once and forgotten; other numbers are kept after
  /// sending until ProtoClean drops them.
  void Send(std::int64_t ul, std::int32_t protoId, std::string bytes);
  /// Queues a message sent ahead of everything by the next send pass while connected; never kept.
  void SendPriority(std::int64_t ul, std::int32_t protoId, std::string bytes);
  /// Moves the send position just after the kept message numbered `count` (none: no change).
  void ProtoCount(std::int64_t count);
  /// Drops the messages up to and including the one numbered `count`; 0 drops all.
  void ProtoClean(std::int64_t count);
  /// Keeps the numbered messages above `ul` not in the drop list, renumbers them ul+1, ul+2, ...
  /// and sends them again from the start; returns the last number given, or `ul`.
  std::int64_t ReconnectionRevise(std::int64_t ul);
  /// The per-frame step: events (every third call, at most 10), then up to 50 messages, then
  /// the send pass (all priority messages, up to 50 normal ones). An exception from the event
  /// callback propagates to the caller; one from the message callback is logged.
  void Run();
  /// Teardown by the Lua host: closes the socket, drops the callbacks, empties every list and
  /// joins every thread started. The instance stays registered and may connect again.
  void OnDestroy();
  /// Writes the decimal values of all bytes, without separators, as one error line.
  static void LogBytes(const std::string& bytes);

  /// Replaces where Connect reads the address and platform from (tools and tests); read on the
  /// main thread at each Connect.
  void SetConfigSource(std::function<ClientSocketConfig()> source);
  /// Longest accepted incoming frame payload, in bytes; taken by each new connection.
  void SetMaxFrameLength(std::int64_t maxFrameLength);
  /// The build setting "MaxFrameLength" (section "build"), or kDefaultMaxFrameLength.
  static std::int64_t MaxFrameLengthSetting(const torvo::PackageSettings& settings);
  /// Messages received and not yet delivered by Run (for tools and tests).
  std::size_t PendingReceiveCount() const;

 private:
  class Connection;
  struct Worker;
  struct ReceiveThread;

  static std::int32_t ReadBytes(std::string_view bytes, int offset, int count);
  void ConnectCallback(const std::shared_ptr<Connection>& conn, const std::string& error);
  void SendCallback(const std::shared_ptr<Connection>& conn, const std::string& error);
  void ReceiveSorket(const std::shared_ptr<Connection>& conn, std::int64_t maxFrameLength);
  /// Reads what the socket holds without waiting, hands the whole frames to the receive list and
  /// ends the connection (its line, event 2) on a failure; whether any bytes came. Needs the
  /// connection's inbox lock; Run when the lock is free, the receive thread when Run stays away.
  bool ReadArrived(const std::shared_ptr<Connection>& conn);
  /// Ends the connection after a receive failure: its line, then event 2 unless this side
  /// closed it; wakes the receive thread. Needs the inbox lock.
  void EndReceiving(const std::shared_ptr<Connection>& conn, std::string text);
  void QueueEvent(int code);
  void RaiseFailure(const std::shared_ptr<Connection>& conn, int code);
  void SendPass();
  void SendOne(const std::shared_ptr<Connection>& conn, const SendProtoMsg& msg);
  void StartReceiveThread(const std::shared_ptr<Connection>& conn);
  void ReapReceiveThreads();
  void StopThreads();

  static std::mutex RecLocker;
  static std::mutex SendLocker;
  static std::mutex EventLocker;

  std::shared_ptr<const SocketDispatchEvent> _luaDispatchEvent;
  std::shared_ptr<const EventWithInt> _luaSocketEvent;
  std::deque<ReceiveProtoMsg> _recMsgList;
  // Size of _recMsgList as last written under RecLocker, so that Run skips the lock when idle.
  std::atomic<std::size_t> _recMsgCount{0};
  std::vector<ReceiveProtoMsg> _lsRecMsgList;
  std::deque<SendProtoMsg> _sendMsgList;
  std::int32_t _sendMsgIndex = 0;
  std::vector<SendProtoMsg> _sendPriorityMsgList;
  bool _isSuspendSend = false;
  std::vector<std::int64_t> _reconnectionReviseProto;
  std::vector<int> _eventList;
  std::vector<int> _lsEventList;
  std::int32_t _lsEventFrame = 0;
  std::atomic<std::shared_ptr<Connection>> _socket;
  std::atomic<bool> _isConnect{false};

  std::function<ClientSocketConfig()> _configSource;
  std::int64_t _maxFrameLength = kDefaultMaxFrameLength;
  // Worker and receive threads; _threadsLock guards only this bookkeeping and nests with nothing.
  std::unique_ptr<Worker> _worker;
  std::mutex _threadsLock;
  std::vector<std::unique_ptr<ReceiveThread>> _receiveThreads;
};

/// Address-family choice for the connect step on iOS networks.
class IPv6Utils {
 public:
  /// "<host to dial>&&ipv4" or "...&&ipv6"; this system always answers mHost + "&&ipv4".
  static std::string GetIPv6(const std::string& mHost, const std::string& mPort);
};
