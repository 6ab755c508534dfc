// ClientSocket: singleton, scripts' operations, Run and the send pass. The threads and the
// receive loop are in socket_threads.cpp.
#include "net/client_socket.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "connection.h"
#include "launch/asset_data_path.h"
#include "launch/l.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "socket_threads.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"

namespace {

constexpr int kOperatingSystemIOS = 2;
constexpr std::size_t kEventsPerDelivery = 10;
// A backlog is spread over several Runs: 120 waiting messages are dispatched as 50, 50 and 20.
constexpr std::size_t kMessagesPerRun = 50;
// Limits the ordinary list only; SendPass puts no limit on the priority list.
constexpr std::size_t kSendsPerPass = 50;

}  // namespace

// No method here holds two of these three at once. SendPass does take the connection's out_lock_
// while it holds SendLocker, so code holding out_lock_ must not ask for SendLocker.
std::mutex ClientSocket::RecLocker;
std::mutex ClientSocket::SendLocker;
std::mutex ClientSocket::EventLocker;

ClientSocket& ClientSocket::GetInstance() { return ShellServices::Current().Instance<ClientSocket>(); }

ClientSocket::ClientSocket()
    : _configSource([] {
        // Evaluated at each Connect, not here, so a changed server setting takes effect with the
        // next attempt.
        return ClientSocketConfig{ServerConfig::Ip(), ServerConfig::Port(), static_cast<int>(AssetDataPath::OS())};
      }) {
  // When this throws, the destructor does not run for the half-built object, so Unclaim is not
  // called on its behalf.
  if (!ShellServices::Current().Claim(this)) throw std::logic_error("单件实例错误");
}

ClientSocket::~ClientSocket() {
  _isConnect = false;
  // The connection callbacks made in Connect capture a raw `this`, so the threads have to end
  // before the members go.
  StopThreads();
  if (auto* services = ShellServices::Live()) services->Unclaim(this);
}

void ClientSocket::LuaDispatchEvent(SocketDispatchEvent dispatch, EventWithInt evt) {
  _luaDispatchEvent = dispatch ? std::make_shared<const SocketDispatchEvent>(std::move(dispatch)) : nullptr;
  _luaSocketEvent = evt ? std::make_shared<const EventWithInt>(std::move(evt)) : nullptr;
}

void ClientSocket::ReconnectionReviseProto(std::vector<std::int64_t> reconnectionReviseProto) {
  _reconnectionReviseProto = std::move(reconnectionReviseProto);
}

void ClientSocket::SetConfigSource(std::function<ClientSocketConfig()> source) { _configSource = std::move(source); }

// Each Connection copies the limit when it is built, so a change reaches only later Connects.
void ClientSocket::SetMaxFrameLength(std::int64_t maxFrameLength) { _maxFrameLength = maxFrameLength; }

std::int64_t ClientSocket::MaxFrameLengthSetting(const torvo::PackageSettings& settings) {
  const std::int64_t value = settings.GetInt("build", "MaxFrameLength", kDefaultMaxFrameLength);
  // 10 is the smallest possible payload: 8 bytes of sequence number, 2 of message id and an empty
  // body.
  if (value < 10) {
    torvo::Log::Error("ClientSocket: the build setting MaxFrameLength must be at least 10, got " +
                      std::to_string(value));
    return kDefaultMaxFrameLength;
  }
  return value;
}

std::string IPv6Utils::GetIPv6(const std::string& mHost, const std::string& /*mPort*/) { return mHost + "&&ipv4"; }

void ClientSocket::Connect() {
  ReapReceiveThreads();
  const ClientSocketConfig config = _configSource ? _configSource() : ClientSocketConfig{};
  std::string host = config.Ip;
  bool ipv6 = false;
  if (config.OS == kOperatingSystemIOS) {
    try {
      const std::string answer = IPv6Utils::GetIPv6(host, std::to_string(config.Port));
      std::vector<std::string> fields;
      std::size_t start = 0;
      // Splits at each "&&": "host&&ipv4" gives "host" and "ipv4", which keeps the configured host
      // and IPv4. Only a second field of exactly "ipv6" switches the family and takes the host
      // from the answer.
      for (std::size_t at; (at = answer.find("&&", start)) != std::string::npos; start = at + 2) {
        fields.push_back(answer.substr(start, at - start));
      }
      fields.push_back(answer.substr(start));
      if (fields.size() >= 2 && fields[1] == "ipv6") {
        ipv6 = true;
        host = fields[0];
      }
    } catch (const std::exception& e) {
      L::LogError(e.what());
      ipv6 = false;
      host = config.Ip;
    }
  }
  if (!_worker) _worker = std::make_unique<Worker>();
  auto conn = std::make_shared<Connection>(
      _worker->io, ipv6, _maxFrameLength,
      [this](const std::shared_ptr<Connection>& c, const std::string& error) { ConnectCallback(c, error); },
      [this](const std::shared_ptr<Connection>& c, const std::string& error) { SendCallback(c, error); });
  // Stored before the attempt begins, because the completion runs on the worker and could
  // otherwise arrive while `_socket` still holds the previous connection.
  _socket.store(conn);
  // An empty host or a port out of range is not refused here; BeginConnect reports it through the
  // connect callback, like a network error.
  conn->BeginConnect(std::move(host), config.Port);
}

void ClientSocket::Closed() {
  const auto conn = _socket.load();
  if (!conn) {
    _isConnect = false;
    return;
  }
  // Under the connection's lock, so a connect completing at this moment cannot set the flag
  // again after it was cleared.
  auto lock = conn->Lock();
  conn->CloseLocked();
  _isConnect = false;
}

// Holds back the ordinary list only; priority messages still go out.
void ClientSocket::IsSuspendSend(bool isSuspend) {
  std::lock_guard lock(SendLocker);
  _isSuspendSend = isSuspend;
}

// Only queues, so it works without a connection; SendPass on a later Run does the sending.
void ClientSocket::Send(std::int64_t ul, std::int32_t protoId, std::string bytes) {
  std::lock_guard lock(SendLocker);
  _sendMsgList.emplace_back(ul, protoId, std::move(bytes));
}

void ClientSocket::SendPriority(std::int64_t ul, std::int32_t protoId, std::string bytes) {
  std::lock_guard lock(SendLocker);
  _sendPriorityMsgList.emplace_back(ul, protoId, std::move(bytes));
}

void ClientSocket::ProtoCount(std::int64_t count) {
  L::LogError("ProtoCount " + std::to_string(count));
  std::lock_guard lock(SendLocker);
  const auto found = std::find_if(_sendMsgList.begin(), _sendMsgList.end(),
                                  [count](const SendProtoMsg& m) { return m.UlSn() == count; });
  // Moves the send position to just after the match: with 5, 6, 7 queued and count 6 the index
  // becomes 2, so 7 goes next. Without a match the position stays.
  if (found != _sendMsgList.end()) _sendMsgIndex = static_cast<std::int32_t>(found - _sendMsgList.begin()) + 1;
}

void ClientSocket::ProtoClean(std::int64_t count) {
  std::lock_guard lock(SendLocker);
  if (count == 0) {
    _sendMsgList.clear();
    _sendMsgIndex = 0;
    return;
  }
  const auto found = std::find_if(_sendMsgList.begin(), _sendMsgList.end(),
                                  [count](const SendProtoMsg& m) { return m.UlSn() == count; });
  if (found == _sendMsgList.end()) return;
  const auto removed = static_cast<std::int32_t>(found - _sendMsgList.begin()) + 1;
  _sendMsgList.erase(_sendMsgList.begin(), found + 1);
  // The index counts from the front of the list, so it drops by the number of entries removed.
  // With 5, 6, 7 queued, index 3 and count 6, two entries go and the index becomes 1. The clamp
  // covers removing entries that were not sent yet.
  _sendMsgIndex = std::max(0, _sendMsgIndex - removed);
}

// Renumbers the kept messages without gaps after `ul` and rewinds, so all of them are sent again.
// With ul 10 and 9, 0, 11, 13 queued, and no number listed for removal, 9 and 0 are dropped, 11
// stays 11, 13 becomes 12, and 12 is returned. If nothing is kept, the result is `ul` itself.
std::int64_t ClientSocket::ReconnectionRevise(std::int64_t ul) {
  std::lock_guard lock(SendLocker);
  std::deque<SendProtoMsg> kept;
  std::int64_t next = ul;
  for (SendProtoMsg& m : _sendMsgList) {
    const std::int64_t sn = m.UlSn();
    if (sn == 0 || sn <= ul ||
        std::find(_reconnectionReviseProto.begin(), _reconnectionReviseProto.end(), sn) !=
            _reconnectionReviseProto.end()) {
      continue;
    }
    m.UlSn(++next);
    kept.push_back(std::move(m));
  }
  _sendMsgList = std::move(kept);
  _sendMsgIndex = 0;
  return next;
}

void ClientSocket::QueueEvent(int code) {
  std::lock_guard lock(EventLocker);
  // A code already waiting is not queued twice; once Run has moved it out, the same code can be
  // queued again.
  if (std::find(_eventList.begin(), _eventList.end(), code) == _eventList.end()) _eventList.push_back(code);
}

void ClientSocket::RaiseFailure(const std::shared_ptr<Connection>& conn, int code) {
  // Drops failures of a replaced connection and those that follow a deliberate close, since Closed
  // leaves the connection in the closed state.
  if (_isConnect && _socket.load() == conn && !conn->IsClosed()) QueueEvent(code);
}

void ClientSocket::Run() {
  // Events are delivered on every third call only, while messages and sends are handled on each
  // call that gets that far.
  if (++_lsEventFrame >= 3) {
    _lsEventFrame = 0;
    {
      std::lock_guard lock(EventLocker);
      // Codes left over by a callback that threw go first, and still count towards the ten.
      const std::size_t room = kEventsPerDelivery - std::min(kEventsPerDelivery, _lsEventList.size());
      // With 3 codes left over, room is 7, so at most 7 new ones join them and the rest stay
      // queued.
      const auto moved = static_cast<std::ptrdiff_t>(std::min(room, _eventList.size()));
      _lsEventList.insert(_lsEventList.end(), _eventList.begin(), _eventList.begin() + moved);
      _eventList.erase(_eventList.begin(), _eventList.begin() + moved);
    }
    // A copy, so a callback that replaces the callbacks or tears the socket down stays valid.
    const auto evt = _luaSocketEvent;
    while (!_lsEventList.empty()) {
      const int code = _lsEventList.front();
      // Removed before the callback runs, so a code whose callback throws is not delivered again.
      // The exception leaves Run and skips the reading and sending of this pass.
      _lsEventList.erase(_lsEventList.begin());
      if (evt) (*evt)(code);
    }
  }

  // What has arrived is read here, so a frame loop that runs often takes its answers without
  // waiting for another thread to wake. The visit is noted before the lock is tried: the receive
  // thread keeps off the socket while Run comes, also on a pass where that thread holds the lock.
  if (const auto conn = _socket.load(); conn && conn->IsConnected()) {
    Connection::Inbox& in = conn->inbox();
    in.runVisit.store(Connection::Inbox::Stamp(std::chrono::steady_clock::now()), std::memory_order_relaxed);
    // A failed try skips the read for this pass, so the frame loop does not block on a thread that
    // is already reading.
    std::unique_lock inbox(in.lock, std::try_to_lock);
    if (inbox) ReadArrived(conn);
  }

  _lsRecMsgList.clear();
  // The atomic count spares an idle frame the lock. A message counted just after this test is
  // taken on the next Run.
  if (_recMsgCount.load(std::memory_order_acquire) > 0) {
    std::lock_guard lock(RecLocker);
    const std::size_t n = std::min(kMessagesPerRun, _recMsgList.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Moved out under the lock so that the callbacks below run without holding RecLocker.
      _lsRecMsgList.push_back(std::move(_recMsgList.front()));
      _recMsgList.pop_front();
    }
    _recMsgCount.store(_recMsgList.size(), std::memory_order_release);
  }
  if (!_lsRecMsgList.empty()) {
    const auto dispatch = _luaDispatchEvent;
    for (const ReceiveProtoMsg& msg : _lsRecMsgList) {
      // Without a callback the batch is discarded, as the next Run clears the list.
      if (!dispatch) break;
      // Caught per message, so one failing callback does not cost the rest of the batch.
      try {
        (*dispatch)(msg.DlSn(), msg.ProtoId(), msg.Bytes());
      } catch (const std::exception& e) {
        torvo::Log::Exception(e.what());
      } catch (...) {
        torvo::Log::Exception("ClientSocket.Run: unknown exception from the message callback");
      }
    }
  }

  SendPass();
}

void ClientSocket::SendOne(const std::shared_ptr<Connection>& conn, const SendProtoMsg& msg) {
  try {
    // Only appends the frame to the connection's queue; the Flush at the end of SendPass starts
    // the write. If building or queuing throws, SendPass still treats the message as sent.
    conn->Send(msg.SendStream());
  } catch (const std::exception& e) {
    torvo::Log::Exception(e.what());
  }
}

void ClientSocket::SendPass() {
  // Leaving before either list is touched keeps messages queued until a connection is up.
  if (!_isConnect) return;
  std::lock_guard lock(SendLocker);
  const auto conn = _socket.load();
  bool sent = false;
  if (!_sendPriorityMsgList.empty() && conn) {
    for (const SendProtoMsg& msg : _sendPriorityMsgList) {
      if (!conn->IsConnected()) break;
      SendOne(conn, msg);
      sent = true;
    }
  }
  // Priority messages get a single pass: those left when the connection dropped midway are
  // discarded too.
  _sendPriorityMsgList.clear();

  if (!_isSuspendSend) {
    const std::size_t n = std::min(kSendsPerPass, _sendMsgList.size());
    for (std::size_t i = 0; i < n; ++i) {
      // Tested for each message because the worker can mark the connection failed in between, and
      // because erasing unnumbered messages shrinks the list below the size `n` was taken from.
      if (!conn || !conn->IsConnected() || static_cast<std::size_t>(_sendMsgIndex) >= _sendMsgList.size()) break;
      const SendProtoMsg& msg = _sendMsgList[static_cast<std::size_t>(_sendMsgIndex)];
      SendOne(conn, msg);
      sent = true;
      // A numbered message stays in the list for ProtoCount or ReconnectionRevise to send again,
      // and the index steps past it. An unnumbered one is erased, which slides the next message
      // into the same index.
      if (msg.UlSn() != 0) {
        ++_sendMsgIndex;
      } else {
        _sendMsgList.erase(_sendMsgList.begin() + _sendMsgIndex);
      }
    }
  }
  // `sent` is set only where `conn` was non-null. One Flush for the whole pass lets a single write
  // gather many frames.
  if (sent) {
    try {
      conn->Flush();
    } catch (const std::exception& e) {
      torvo::Log::Exception(e.what());
    }
  }
}

void ClientSocket::OnDestroy() {
  // Shutting the socket down first wakes a thread blocked on it, so StopThreads below does not
  // have to wait for traffic.
  Closed();
  _luaDispatchEvent = nullptr;
  _luaSocketEvent = nullptr;
  {
    std::lock_guard lock(RecLocker);
    _recMsgList.clear();
    _recMsgCount.store(0, std::memory_order_release);
  }
  {
    std::lock_guard lock(SendLocker);
    _sendMsgList.clear();
    _sendMsgIndex = 0;
    _sendPriorityMsgList.clear();
  }
  // Called with no lock held; a thread waiting for one of them could otherwise not finish.
  StopThreads();
}

void ClientSocket::LogBytes(const std::string& bytes) {
  std::string line;
  line.reserve(bytes.size() * 3);
  // The cast through uint8_t keeps bytes from 128 up at 128 to 255 where char is signed.
  for (const char c : bytes) line += std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(c)));
  torvo::Log::Error(line);
}

std::size_t ClientSocket::PendingReceiveCount() const {
  std::lock_guard lock(RecLocker);
  // Leaves out the batch that Run has already moved out for dispatch.
  return _recMsgList.size();
}

std::int32_t ClientSocket::ReadBytes(std::string_view bytes, int offset, int count) {
  return ReceiveProtoMsg::ReadBytesInt(bytes, offset, count);
}
