#pragma once
// The SDK object without a host: the behaviour on the desktop and whenever the Android host's
// classes are missing. SDKForAndroid overrides it with calls into the host.
//
// Main thread only, except the desktop file question, which runs on a thread of its own and
// only hands back the chosen path.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class PostWebRequest;
namespace torvo {
class Texture2D;
}

class SDKBase {
 public:
  /// The picture filter of the desktop pick.
  static inline const std::string _sPng = "*.jpg;*.png;*.bmp";

  SDKBase();
  /// Ends a file dialog that is still open and joins its thread.
  virtual ~SDKBase();
  SDKBase(const SDKBase&) = delete;
  SDKBase& operator=(const SDKBase&) = delete;

  /// The host's configuration values.
  std::map<std::string, std::string> _dic;
  /// 0 not yet determined, 1 no login of the SDK's own, 2 the SDK logs the player in.
  int SdkLoginType = 0;
  /// -1 not yet determined, 0 no, 1 the device needs the notch fallback rule.
  int _isAndroidP = -1;

  /// An SDK event from the game: logged when "sdk_log" is "1", "SetDic," texts stored, and
  /// "Logout"/"SwitchAccount" answered with "LogoutCallBack" to the scripts.
  virtual void AfSdk_Event(const std::string& sNam);
  /// Per frame: the desktop photo step.
  virtual void Update();
  virtual void OnApplicationQuit();
  /// Asks the application to quit after this frame.
  virtual void QuitNow();
  /// Desktop: asks for a picture file and delivers it resized to w x h as "cut.png".
  virtual void PhotoUI(const std::string& sImg, int w, int h);
  virtual bool OpenQuitPanel();
  virtual bool IsSdkLoginIn();
  /// Notch height in pixels.
  virtual int GetLiuHai();
  /// "left,top,right,bottom" insets.
  virtual std::string GetSafeInsets();
  virtual bool IsFullScreen();
  virtual bool HasRight(const std::string& sRight);
  virtual bool CanAskRight(const std::string& sRight);
  virtual void RegisterRight();
  /// A local notification at `newDate`, once or every day.
  virtual void NotificationMessage(int id, const std::string& title, const std::string& content,
                                   std::chrono::system_clock::time_point newDate, bool isRepeatDay);
  virtual void CleanNotification();

  /// Logs the event when "sdk_log" is "1"; stores a "SetDic," text.
  void SetSdkLog(const std::string& sNam);
  /// A configuration value ("UserID" reads the stored preference when the SDK has no login).
  std::string GetDic(const std::string& sNam);
  /// "key,value" (the value may hold commas); a text without comma stores an empty value, one
  /// that begins with a comma is ignored.
  void SetDic(const std::string& sNam);
  /// True when the SDK logs the player in (SdkLoginType 2).
  bool IsSdkLogin();
  /// Starts the file question for `sImg` (a filter) unless one is open.
  void FileUI(const std::string& sImg);
  /// The file question itself (runs on the picking thread): "$TORVO_FILE_DIALOG" or zenity,
  /// started by argv; an empty text when no file was chosen or no dialog exists.
  std::string FileUI2();
  /// A copy of `imgOld` of iW x iH without mipmaps, sampled bilinearly at (x / iW, y / iH).
  static std::shared_ptr<torvo::Texture2D> ReSetTextureSize(const torvo::Texture2D& imgOld, int iW, int iH);
  /// The folder "cut.png" goes to, fixed at construction from the built-in folder's path.
  const std::string& DirExe() const { return _sDirExe; }

 protected:
  void DetermineLoginType();

  // Desktop photo picking.
  bool _sImgPhoto = false;
  std::string _sFileRight;
  int _iW = 0;
  int _iH = 0;
  std::shared_ptr<PostWebRequest> _http;
  std::string _http_url;
  /// Folder of the "cut.png" result ("\"-separated, ending with "\"); empty when there is none.
  std::string _sDirExe;

 private:
  // Written by the picking thread, read by Update.
  std::mutex _pickMutex;
  std::optional<std::string> _sImgEnd;
  std::atomic<int> _dialogPid{0};  // the running dialog's process, 0 when none
  std::atomic<bool> _closing{false};
  std::jthread _pickThread;  // last: joined before the fields it uses go away
};

class SDKForWin : public SDKBase {};
