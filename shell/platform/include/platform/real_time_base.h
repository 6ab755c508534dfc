/*
 * Declares the voice operations the game can call: login, rooms, microphone and speaker,
 * background music. They are virtual but not pure, so a backend may override just the ones it
 * supports and inherit the rest. Requests go in through these methods, and outcomes that come
 * later go out through the EventWithString callbacks when Poll runs.
 */
#pragma once
// The voice chat backend. This base does nothing and reports false; a backend bound to a voice
// chat SDK derives from it and delivers its events from Poll. Main thread only.

#include <string>

#include "launch/event_utils.h"

class RealTimeBase {
 public:
  virtual ~RealTimeBase() = default;

  EventUtils::EventWithString Callback;
  EventUtils::EventWithString RequsetPostCallBack;
  std::string _openID;

  virtual bool Login(const std::string& appID, const std::string& appKey, const std::string& openID,
                     EventUtils::EventWithString callBack, int regionID);
  virtual bool AddRequsetEvent(EventUtils::EventWithString callBack);
  virtual bool OnOpenMic();
  virtual bool OnCloseMic();
  // With the base's answer, false can mean a closed microphone or no backend at all.
  virtual bool GetMicState();
  virtual bool OnOpeSpeake();
  virtual bool OnCloseSpeake();
  virtual bool GetSpeakerState();
  // The argument's type picks the overload: 50 calls this one, 50u the next. A backend that
  // overrides just one of the pair hides the other for calls made through its own type.
  virtual bool OnSetMicVolume(int value);
  virtual bool OnSetMicVolume(unsigned int value);
  virtual bool OnSetSpeakerVolume(int value);
  virtual bool OnSetSpeakerVolume(unsigned int value);
  virtual bool OnQuitRoom(const std::string& roomName, int msTimeout);
  virtual bool OnQuitAllRoom();
  virtual bool SetListenOtherVoice(const std::string& userID, bool isOn);
  virtual bool OnChangeRole(const std::string& roomName, bool anchor);
  virtual bool SetOtherMicMute(const std::string& userID, bool mute);
  virtual bool SetOtherSpeakerMute(const std::string& userID, bool mute);
  virtual bool OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor, int msTimeout);
  virtual bool KickOtherFromChannel(const std::string& userID, const std::string& channelID, int lastTime);
  virtual bool ReleaseMicSync();
  virtual bool ResumeMicSync();
  virtual bool PlayBackgroundMusic(const std::string& pFilePath, bool bRepeat);
  virtual bool StopBackgroundMusic();
  virtual bool SetServerRegion(const std::string& regionId, const std::string& strExtRegionName);
  virtual bool SetServerRegion(const std::string& regionId);
  virtual bool GetChannelUserList(const std::string& channelID, int maxCount, bool notifyMemChange);
  virtual bool RequestRestApi(const std::string& command, const std::string& queryBody);
  virtual bool SetBackgroundMusicVolume(int vol);
  virtual bool SetReleaseMicWhenMute(bool release);
  virtual void LoginOut();
  virtual bool OnEnableRoomMic(const std::string& roomName, bool openMic);
  virtual bool OnEnableRoomSpeak(const std::string& roomName, bool openSpeak);
  // An SDK that reports on threads of its own needs its events held until this call, since the
  // callbacks belong to the main thread.
  virtual void Poll();
  virtual void Pause();
  virtual void Resume();
};
