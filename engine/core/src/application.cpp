#include "torvo/core/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace torvo {

std::string_view ToString(Platform platform) {
  switch (platform) {
    case Platform::kEditor: return "editor";
    case Platform::kWindows: return "windows";
    case Platform::kAndroid: return "android";
    case Platform::kIOS: return "ios";
    case Platform::kOther: return "other";
  }
  return "other";
}

bool ParsePlatform(std::string_view text, Platform* platform) {
  for (Platform p : {Platform::kEditor, Platform::kWindows, Platform::kAndroid, Platform::kIOS,
                     Platform::kOther}) {
    if (text == ToString(p)) {
      *platform = p;
      return true;
    }
  }
  return false;
}

Application::Application() : operating_system_("Linux"), device_model_("desktop") {}

bool Application::OpenURL(const std::string& address) const {
  // The address is one argv entry: nothing in it is ever interpreted by a shell.
  const char* handler = std::getenv("TORVO_URL_HANDLER");
  std::string program = handler && *handler ? handler : "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // The handler hands the address to the desktop and exits; do not leave a zombie behind.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace torvo
