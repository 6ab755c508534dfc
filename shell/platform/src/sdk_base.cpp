/*
 * Gives the shell a working SDK object without a publisher SDK, and the fallback for
 * SDKForAndroid. A photo request opens a file dialog in a child process on a worker thread; Update
 * on the main thread collects the answer, loads the picture, resizes it, writes cut.png and
 * reports the path to SDKManager::SetPhoto. The answer crosses threads under _pickMutex, so Update
 * must keep running for a pick to finish. A small key and value store sits beside this, with
 * "UserID" kept in the preferences when there is no SDK log-in.
 */
#include "platform/sdk_base.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "launch/l.h"
#include "launch/post_web_request.h"
#include "platform/sdk_manager.h"
#include "torvo/assets/texture.h"
#include "torvo/core/log.h"
#include "torvo/core/preferences.h"
#include "torvo/core/world.h"
#include "torvo/files/files.h"
#include "torvo/io/web_request.h"

extern char** environ;

namespace {

// The result folder of a desktop pick, from the built-in folder of the running build.
std::string ExeFolder(std::string streaming) {
  // Both patterns below are written with "\", so the separators are unified first.
  for (char& c : streaming)
    if (c == '/') c = '\\';
  static constexpr std::string_view kData = "_Data\\StreamingAssets";
  static constexpr std::string_view kAssets = "\\Assets\\";
  // For a built game, "D:/Game/Torvo_Data/StreamingAssets" is cut before "_Data" to
  // "D:\Game\Torvo" and then after its last "\", which gives "D:\Game\".
  if (auto at = streaming.rfind(kData); at != std::string::npos) {
    std::string before = streaming.substr(0, at);
    auto slash = before.rfind('\\');
    return slash == std::string::npos ? std::string() : before.substr(0, slash + 1);
  }
  // For a project folder, "D:/Work/Assets/StreamingAssets" gives
  // "D:\Work\SdkFile\AfterBuild_PC\NoSdk\". If neither pattern matches, the result is empty and
  // Update reports that there is no folder.
  if (auto at = streaming.rfind(kAssets); at != std::string::npos)
    return streaming.substr(0, at + 1) + "SdkFile\\AfterBuild_PC\\NoSdk\\";
  return {};
}

// The folder as this machine writes it: "\" is no separator outside Windows.
std::filesystem::path NativeFolder(std::string folder) {
#ifndef _WIN32
  for (char& c : folder)
    if (c == '\\') c = '/';
#endif
  return std::filesystem::path(folder);
}

// Runs `argv` with its standard output in a pipe; the output, or nullopt when it did not start
// or did not exit with 0.
std::optional<std::string> RunForOutput(std::vector<std::string> args, std::atomic<pid_t>* running,
                                        const std::atomic<bool>* closing) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; only the copy that adddup2 makes as
  // standard output survives the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    running->store(pid);
    // The owner may have gone between its look at `running` and this store.
    if (closing->load()) kill(pid, SIGTERM);
  }
  // The parent has to drop its write end, or the read loop would never see the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  // The pipe is drained before waitpid: a child with more output than the pipe holds would block
  // on writing while the parent waited for its exit.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  running->store(0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace

SDKBase::SDKBase() {
  if (torvo::World::HasCurrent()) _sDirExe = ExeFolder(torvo::World::Current().application().streaming_assets_path());
}

SDKBase::~SDKBase() {
  // An open dialog would keep the picking thread (and so this destructor) waiting for the user.
  _closing.store(true);
  // _closing is set before _dialogPid is read, while RunForOutput stores the pid before it reads
  // _closing. Whichever side comes second sees the other's value, so a dialog started during
  // destruction still gets its SIGTERM.
  if (pid_t pid = _dialogPid.load(); pid > 0) kill(pid, SIGTERM);
}

void SDKBase::AfSdk_Event(const std::string& sNam) {
  SetSdkLog(sNam);
  if (sNam == "Logout" || sNam == "SwitchAccount") SDKManager::GetInstance()->JavaEvent("LogoutCallBack");
}

void SDKBase::Update() {
  std::optional<std::string> chosen;
  {
    std::lock_guard lock(_pickMutex);
    // The optional separates "no answer yet" from an empty string, which means cancelled or failed
    // and still has to end the pick.
    chosen = std::exchange(_sImgEnd, std::nullopt);
  }
  if (chosen) {
    if (_pickThread.joinable()) _pickThread.join();
    if (_sFileRight == _sPng) {
      _http = std::make_shared<PostWebRequest>();
      _http_url = *chosen;
      _http->GetIn(*chosen, 2);
    }
    _sImgPhoto = false;
    _sFileRight.clear();
  }
  // The load is polled once per update, and nothing more happens until it is done.
  if (!_http || !_http->Http || !_http->Http->done()) return;
  // _http is emptied before SetPhoto runs, because a photo callback may ask for another photo at
  // once and PhotoUI refuses while _http is set.
  auto http = std::exchange(_http, nullptr);
  http->GetIn2();
  std::string failure = http->error.value_or("");
  if (failure.empty() && http->texture) {
    // A width of 0 or less asks for a square: width 0 and height 128 give 128x128.
    int w = _iW <= 0 ? _iH : _iW;
    auto resized = ReSetTextureSize(*http->texture, w, _iH);
    std::vector<std::uint8_t> png = resized ? resized->EncodeToPNG() : std::vector<std::uint8_t>{};
    if (png.empty()) {
      failure = "cannot resize to " + std::to_string(w) + "x" + std::to_string(_iH);
    } else if (_sDirExe.empty()) {
      failure = "no folder for the picked photo";
    } else {
      std::filesystem::path folder = NativeFolder(_sDirExe);
      torvo::files::CreateFolders(folder);
      std::filesystem::path file = folder / "cut.png";
      if (auto written = torvo::files::WriteFileAtomic(file, png); written) {
        SDKManager::GetInstance()->SetPhoto(file.string());
        return;
      } else {
        failure = written.detail();
      }
    }
  }
  L::LogError("Vak.SDKForWin.CheckTalk:" + _http_url + ">" + failure);
  // Every failure after the load ends here, and the empty path makes SDKManager call the pending
  // callback with null.
  SDKManager::GetInstance()->SetPhoto("");
}

void SDKBase::OnApplicationQuit() {}

void SDKBase::QuitNow() { torvo::World::Current().application().Quit(); }

void SDKBase::PhotoUI(const std::string&, int w, int h) {
  if (_http) return;
  _iW = w;
  _iH = h;
  FileUI(_sPng);
}

bool SDKBase::OpenQuitPanel() { return false; }
bool SDKBase::IsSdkLoginIn() { return false; }

int SDKBase::GetLiuHai() {
  auto& app = torvo::World::Current().application();
  // A negative value means not yet determined; the system name is searched once and the answer
  // kept as 0 or 1.
  if (_isAndroidP < 0) {
    const std::string& os = app.operating_system();
    _isAndroidP = os.find("Android OS 8.1") != std::string::npos || os.find("API-27") != std::string::npos ? 1 : 0;
  }
  // 2160x1080 is 2.0 and gives 64, while 1920x1080 is about 1.78 and gives 0. The height test
  // prevents a division by zero.
  if (_isAndroidP == 1 && app.screen_height() > 0 &&
      static_cast<double>(app.screen_width()) / static_cast<double>(app.screen_height()) > 1.87)
    return 64;
  return 0;
}

std::string SDKBase::GetSafeInsets() { return "0,0,0,0"; }
bool SDKBase::IsFullScreen() { return false; }
bool SDKBase::HasRight(const std::string&) { return true; }
bool SDKBase::CanAskRight(const std::string&) { return true; }
void SDKBase::RegisterRight() {}
void SDKBase::NotificationMessage(int, const std::string&, const std::string&, std::chrono::system_clock::time_point,
                                  bool) {}
void SDKBase::CleanNotification() {}

void SDKBase::SetSdkLog(const std::string& sNam) {
  // The switch is read before the text is stored, so "SetDic,sdk_log,1" turns logging on only for
  // the texts after it.
  if (GetDic("sdk_log") == "1") torvo::Log::Info("Torvo.SDKBase.AfSdk_Event:" + sNam);
  if (sNam.starts_with("SetDic,")) SetDic(sNam.substr(7));
}

void SDKBase::DetermineLoginType() {
  if (SdkLoginType != 0) return;
  // 0 is undetermined, 1 no SDK log-in, 2 SDK log-in. Setting 1 before the virtual call makes a
  // nested call return at once instead of recursing.
  SdkLoginType = 1;
  if (IsSdkLoginIn()) SdkLoginType = 2;
}

std::string SDKBase::GetDic(const std::string& sNam) {
  DetermineLoginType();
  if (SdkLoginType == 1 && sNam == "UserID") return torvo::World::Current().preferences().GetString("UserID");
  auto it = _dic.find(sNam);
  return it == _dic.end() ? std::string() : it->second;
}

void SDKBase::SetDic(const std::string& sNam) {
  if (sNam.starts_with(',')) return;
  // Only the first comma splits: "token,a,b" stores "a,b" under "token", and "token" alone stores
  // an empty value. An empty key was turned away above.
  auto comma = sNam.find(',');
  std::string key = sNam.substr(0, comma);
  std::string value = comma == std::string::npos ? std::string() : sNam.substr(comma + 1);
  DetermineLoginType();
  if (SdkLoginType == 1 && key == "UserID") {
    torvo::World::Current().preferences().SetString("UserID", value);
    return;
  }
  _dic[key] = std::move(value);
}

bool SDKBase::IsSdkLogin() {
  DetermineLoginType();
  return SdkLoginType == 2;
}

void SDKBase::FileUI(const std::string& sImg) {
  // One pick at a time: the flag stays set until Update has taken the answer.
  if (_sImgPhoto) return;
  _sImgPhoto = true;
  _sFileRight = sImg;
  if (_pickThread.joinable()) _pickThread.join();
  _pickThread = std::jthread([this] {
    std::string chosen = FileUI2();
    std::lock_guard lock(_pickMutex);
    _sImgEnd = std::move(chosen);
  });
}

std::string SDKBase::FileUI2() {
  // The main thread changes the filter only after this thread has handed its answer over.
  std::string filter = _sFileRight;
  // The filter list is separated by ";" here but by spaces for the dialog: "*.png;*.jpg" becomes
  // "*.png *.jpg".
  for (char& c : filter)
    if (c == ';') c = ' ';
  // The variable can name another dialog program, which must accept the same two options and print
  // the chosen path.
  const char* custom = std::getenv("TORVO_FILE_DIALOG");
  std::string program = custom && *custom ? custom : "zenity";
  auto out = RunForOutput({program, "--file-selection", "--file-filter=" + filter}, &_dialogPid, &_closing);
  if (!out) return {};
  while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
  return *out;
}

std::shared_ptr<torvo::Texture2D> SDKBase::ReSetTextureSize(const torvo::Texture2D& imgOld, int iW, int iH) {
  if (iW <= 0 || iH <= 0 || iW > torvo::Texture2D::kMaxSize || iH > torvo::Texture2D::kMaxSize) return nullptr;
  auto out = std::make_shared<torvo::Texture2D>(imgOld.name(), iW, iH);
  // Sample positions are x/iW and y/iH, so a width of 4 reads at 0, 0.25, 0.5 and 0.75 and never
  // at 1.
  for (int y = 0; y < iH; ++y)
    for (int x = 0; x < iW; ++x)
      out->SetPixel(x, y, imgOld.GetPixelBilinear(static_cast<float>(x) / static_cast<float>(iW),
                                                  static_cast<float>(y) / static_cast<float>(iH)));
  return out;
}
