/*
 * Stands between the scripts and an exchangeable voice backend. Login stores the script listener
 * and gives the backend a function that leads back through CallBack; from then on Update, Pause
 * and Resume reach the backend until LoginOut. Room, microphone and speaker requests are forwarded
 * without looking at the log-in state, and their results come back unchanged. The RealTimeBase
 * pointer is used unchecked throughout, so a replacement backend must not be null.
 */
#include "platform/voice_chat_manager.h"

#include <stdexcept>

#include "launch/shell_services.h"
#include "torvo/core/log.h"

VoiceChatManager& VoiceChatManager::GetInstance() { return ShellServices::Current().Instance<VoiceChatManager>(); }

VoiceChatManager::VoiceChatManager() {
  // Claim registers this object as the one instance. When it fails, the throw leaves the
  // constructor, and since no destructor runs for an unfinished object, the first instance's claim
  // is not withdrawn.
  if (!ShellServices::Current().Claim(this)) {
    torvo::Log::Error("单件实例错误");
    throw std::logic_error("单件实例错误");
  }
}

VoiceChatManager::~VoiceChatManager() {
  // Live() can give null, so destruction also works when there are no services left to unregister
  // from.
  if (auto* services = ShellServices::Live()) services->Unclaim(this);
}


bool VoiceChatManager::Login(const std::string& appID, const std::string& appKey, const std::string& openID,
                             EventUtils::EventWithString callback, int regionID) {
  // A second log-in changes nothing: the first listener stays and the new one is dropped. LoginOut
  // must come first.
  if (_isInited) return false;
  // Stored before the backend logs in, so messages sent during that call already reach the
  // scripts.
  _callBack = std::move(callback);
  // RealTimeBase is the member here, not the class of the same name. The function captures this,
  // so the backend must not call it after the manager is gone.
  RealTimeBase->Login(appID, appKey, openID, [this](const std::string& s) { CallBack(s); }, regionID);
  _isInited = true;
  return true;
}

void VoiceChatManager::CallBack(const std::string& str) {
  // The listener is looked up at each message, so after a new Login older backend functions also
  // lead to the new listener. An empty one drops the text.
  if (_callBack) _callBack(str);
}

bool VoiceChatManager::AddRequsetEvent(EventUtils::EventWithString requsetPostCallBack) {
  // This listener bypasses _callBack and needs no log-in; the backend's own answer is not passed
  // on.
  RealTimeBase->AddRequsetEvent(std::move(requsetPostCallBack));
  return true;
}

void VoiceChatManager::LoginOut() {
  // Repeated calls do nothing more. _callBack is kept, so messages that the backend sends while
  // logging out still arrive.
  if (_isInited) RealTimeBase->LoginOut();
  _isInited = false;
}

void VoiceChatManager::Update() {
  if (_isInited) RealTimeBase->Poll();
}
void VoiceChatManager::Pause() {
  if (_isInited) RealTimeBase->Pause();
}
void VoiceChatManager::Resume() {
  if (_isInited) RealTimeBase->Resume();
}

bool VoiceChatManager::OnJoinRoom(const std::string& roomType, const std::string& roomName, bool anchor, int msTimeout) {
  // The backend alone decides what a request before log-in does; with the plain RealTimeBase it is
  // false.
  return RealTimeBase->OnJoinRoom(roomType, roomName, anchor, msTimeout);
}
bool VoiceChatManager::OnChangeRole(const std::string& roomName, bool anchor) {
  return RealTimeBase->OnChangeRole(roomName, anchor);
}
bool VoiceChatManager::OnQuitRoom(const std::string& roomName, int msTimeout) {
  return RealTimeBase->OnQuitRoom(roomName, msTimeout);
}
bool VoiceChatManager::OnQuitAllRoom() { return RealTimeBase->OnQuitAllRoom(); }
bool VoiceChatManager::OnOpenMic() { return RealTimeBase->OnOpenMic(); }
bool VoiceChatManager::OnCloseMic() { return RealTimeBase->OnCloseMic(); }
bool VoiceChatManager::OnOpeSpeake() { return RealTimeBase->OnOpeSpeake(); }
bool VoiceChatManager::OnCloseSpeake() { return RealTimeBase->OnCloseSpeake(); }
// Volumes are passed on without clamping, so the valid range is the backend's.
bool VoiceChatManager::OnSetMicVolume(int value) { return RealTimeBase->OnSetMicVolume(value); }
bool VoiceChatManager::OnSetSpeakerVolume(int value) { return RealTimeBase->OnSetSpeakerVolume(value); }
bool VoiceChatManager::PlayBackgroundMusic(const std::string& pFilePath, bool bRepeat) {
  return RealTimeBase->PlayBackgroundMusic(pFilePath, bRepeat);
}
bool VoiceChatManager::StopBackgroundMusic() { return RealTimeBase->StopBackgroundMusic(); }
bool VoiceChatManager::GetChannelUserList(const std::string& channelID, int maxCount, bool notifyMemChange) {
  return RealTimeBase->GetChannelUserList(channelID, maxCount, notifyMemChange);
}
bool VoiceChatManager::RequestRestApi(const std::string& command, const std::string& queryBody) {
  return RealTimeBase->RequestRestApi(command, queryBody);
}
bool VoiceChatManager::KickOtherFromChannel(const std::string& userID, const std::string& channelID, int lastTime) {
  return RealTimeBase->KickOtherFromChannel(userID, channelID, lastTime);
}
bool VoiceChatManager::SetListenOtherVoice(const std::string& userID, bool isOn) {
  // The flag is true for hearing the user, the reverse of the two mute methods below; neither is
  // inverted on the way.
  return RealTimeBase->SetListenOtherVoice(userID, isOn);
}
bool VoiceChatManager::SetOtherMicMute(const std::string& userID, bool mute) {
  return RealTimeBase->SetOtherMicMute(userID, mute);
}
bool VoiceChatManager::SetOtherSpeakerMute(const std::string& userID, bool mute) {
  return RealTimeBase->SetOtherSpeakerMute(userID, mute);
}
bool VoiceChatManager::SetBackgroundMusicVolume(int vol) { return RealTimeBase->SetBackgroundMusicVolume(vol); }
bool VoiceChatManager::ReleaseMicSync() { return RealTimeBase->ReleaseMicSync(); }
bool VoiceChatManager::ResumeMicSync() { return RealTimeBase->ResumeMicSync(); }
bool VoiceChatManager::SetReleaseMicWhenMute(bool release) { return RealTimeBase->SetReleaseMicWhenMute(release); }
// False can mean that the microphone is off or that the backend is the plain RealTimeBase, which
// always answers false.
bool VoiceChatManager::GetMicState() { return RealTimeBase->GetMicState(); }
bool VoiceChatManager::GetSpeakerState() { return RealTimeBase->GetSpeakerState(); }
// Forwarded whether logged in or not, so the address can be given before Login.
bool VoiceChatManager::SetServerInfo(const std::string& url) { return RealTimeBase->SetServerRegion(url); }
