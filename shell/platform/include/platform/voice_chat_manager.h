#pragma once
// The voice chat facade of the scripts: keeps the log-in state and forwards every request to its
// backend. Process-wide singleton; main thread only.

#include <memory>
#include <string>

#include "launch/event_utils.h"
#include "platform/real_time_base.h"

class VoiceChatManager {
 public:
  /// The singleton (an entry of ShellServices), created with a base backend on first use.
  static VoiceChatManager& GetInstance();
  /// Throws std::logic_error("单件实例错误") when an instance exists.
  VoiceChatManager();
  ~VoiceChatManager();
  VoiceChatManager(const VoiceChatManager&) = delete;
  VoiceChatManager& operator=(const VoiceChatManager&) = delete;

  /// The backend; a bound SDK backend replaces it before Login.
  std::shared_ptr<::RealTimeBase> RealTimeBase = std::make_shared<::RealTimeBase>();
  bool _isInited = false;
  EventUtils::EventWithString _callBack;

  /// False (and nothing done) when logged in; else stores `callback`, logs the backend in with
  /// CallBack as its listener and returns true.
  bool Login(const std::string& appID, const std::string& appKey, const std::string& openID,
             EventUtils::EventWithString callback, int regionID);
  /// The voice service's messages towards the scripts.
  void CallBack(const std::string& str);
  /// Hands the listener straight to the backend; true.
  bool AddRequsetEvent(EventUtils::EventWithString requsetPostCallBack);
  void LoginOut();
  /// Poll, Pause and Resume of the backend while logged in.
  void Update();
  void Pause();
  void Resume();

  bool OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor, int msTimeout);
  bool OnChangeRole(const std::string& roomName, bool anchor);
  bool OnQuitRoom(const std::string& roomName, int msTimeout);
  bool OnQuitAllRoom();
  bool OnOpenMic();
  bool OnCloseMic();
  bool OnOpeSpeake();
  bool OnCloseSpeake();
  bool OnSetMicVolume(int value);
  bool OnSetSpeakerVolume(int value);
  bool PlayBackgroundMusic(const std::string& pFilePath, bool bRepeat);
  bool StopBackgroundMusic();
  bool GetChannelUserList(const std::string& channelID, int maxCount, bool notifyMemChange);
  bool RequestRestApi(const std::string& command, const std::string& queryBody);
  bool KickOtherFromChannel(const std::string& userID, const std::string& channelID, int lastTime);
  bool SetListenOtherVoice(const std::string& userID, bool isOn);
  bool SetOtherMicMute(const std::string& userID, bool mute);
  bool SetOtherSpeakerMute(const std::string& userID, bool mute);
  bool SetBackgroundMusicVolume(int vol);
  bool ReleaseMicSync();
  bool ResumeMicSync();
  bool SetReleaseMicWhenMute(bool release);
  bool GetMicState();
  bool GetSpeakerState();
  /// The one-argument SetServerRegion of the backend.
  bool SetServerInfo(const std::string& url);
};
