/*
 * Tears down the shell's services one after another; the socket goes before AssetDataPath and
 * ServerConfig, from which Connect by default reads its platform and address.
 */
#include "luahost/shell_services.h"

#include "bundles/ab_dl_manager.h"
#include "hotfix/hot_fix_window.h"
#include "launch/asset_data_path.h"
#include "launch/server_config.h"
#include "luahost/frame_manager.h"
#include "luahost/game_utils.h"
#include "net/client_socket.h"
#include "platform/voice_chat_manager.h"

void ReleaseShellServices() {
  HotFixWindow::OnDestroy();
  GameUtils::UnLoadABBytes();
  FrameManager::ResetInstance();
  ClientSocket::ResetInstance();
  VoiceChatManager::Release();
  ABDLManager::ResetInstance();
  AssetDataPath::Release();
  ServerConfig::Reset();
}
