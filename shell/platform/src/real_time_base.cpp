/*
 * Supplies the neutral backend that voice requests reach while no other backend has been put in
 * place. Each request answers false and the rest do nothing, so VoiceChatManager can forward calls
 * without first asking whether a voice service exists. Nothing here keeps state or starts work,
 * and so no order of calls matters. A derived backend replaces the behaviour by overriding what it
 * supports.
 */
#include "platform/real_time_base.h"

// The listener is destroyed when the call returns and is never called, so scripts waiting for a
// log-in message get none from this backend.
bool RealTimeBase::Login(const std::string&, const std::string&, const std::string&, EventUtils::EventWithString, int) {
  return false;
}
bool RealTimeBase::AddRequsetEvent(EventUtils::EventWithString) { return false; }
bool RealTimeBase::OnOpenMic() { return false; }
bool RealTimeBase::OnCloseMic() { return false; }
bool RealTimeBase::GetMicState() { return false; }
bool RealTimeBase::OnOpeSpeake() { return false; }
bool RealTimeBase::OnCloseSpeake() { return false; }
bool RealTimeBase::GetSpeakerState() { return false; }
bool RealTimeBase::OnSetMicVolume(int) { return false; }
// The volume setters exist for int and unsigned int; VoiceChatManager passes an int and so reaches
// the int overload.
bool RealTimeBase::OnSetMicVolume(unsigned int) { return false; }
bool RealTimeBase::OnSetSpeakerVolume(int) { return false; }
bool RealTimeBase::OnSetSpeakerVolume(unsigned int) { return false; }
bool RealTimeBase::OnQuitRoom(const std::string&, int) { return false; }
bool RealTimeBase::OnQuitAllRoom() { return false; }
bool RealTimeBase::SetListenOtherVoice(const std::string&, bool) { return false; }
bool RealTimeBase::OnChangeRole(const std::string&, bool) { return false; }
bool RealTimeBase::SetOtherMicMute(const std::string&, bool) { return false; }
bool RealTimeBase::SetOtherSpeakerMute(const std::string&, bool) { return false; }
bool RealTimeBase::OnJoinRoom(const std::string&, const std::string&, bool, int) { return false; }
bool RealTimeBase::KickOtherFromChannel(const std::string&, const std::string&, int) { return false; }
bool RealTimeBase::ReleaseMicSync() { return false; }
bool RealTimeBase::ResumeMicSync() { return false; }
bool RealTimeBase::PlayBackgroundMusic(const std::string&, bool) { return false; }
bool RealTimeBase::StopBackgroundMusic() { return false; }
bool RealTimeBase::SetServerRegion(const std::string&, const std::string&) { return false; }
bool RealTimeBase::SetServerRegion(const std::string&) { return false; }
bool RealTimeBase::GetChannelUserList(const std::string&, int, bool) { return false; }
bool RealTimeBase::RequestRestApi(const std::string&, const std::string&) { return false; }
bool RealTimeBase::SetBackgroundMusicVolume(int) { return false; }
bool RealTimeBase::SetReleaseMicWhenMute(bool) { return false; }
void RealTimeBase::LoginOut() {}
bool RealTimeBase::OnEnableRoomMic(const std::string&, bool) { return false; }
bool RealTimeBase::OnEnableRoomSpeak(const std::string&, bool) { return false; }
// VoiceChatManager calls Poll, Pause and Resume only while it is logged in; here they have nothing
// to drive.
void RealTimeBase::Poll() {}
void RealTimeBase::Pause() {}
void RealTimeBase::Resume() {}
