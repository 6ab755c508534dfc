#include "launch/shell_services.h"

namespace {
// The one process-wide root of the shell; everything else hangs from it.
std::unique_ptr<ShellServices> current;
bool releasing = false;
}  // namespace

ShellServices& ShellServices::Current() {
  if (!current) current = std::make_unique<ShellServices>();
  return *current;
}

void ShellServices::Release() {
  if (!current || releasing) return;
  releasing = true;
  current->DestroyAll();
  current.reset();
  releasing = false;
}

ShellServices* ShellServices::Live() { return current.get(); }

bool ShellServices::Releasing() { return releasing; }

ShellServices::~ShellServices() { DestroyAll(); }

void ShellServices::DestroyAll() {
  // One at a time from the back: a destructor may reach (and so make) another entry, which is
  // then the newest and goes next.
  while (!entries_.empty()) {
    std::shared_ptr<void> object = std::move(entries_.back().object);
    entries_.pop_back();
    object.reset();
  }
}
