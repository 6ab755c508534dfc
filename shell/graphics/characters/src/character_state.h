#pragma once
// The character part's process-wide state (an entry of ShellServices): the role shaders'
// transparent replacements, found once, and the projected shadow's texture size.

#include <map>
#include <memory>
#include <string>

#include "torvo/render/shader.h"

namespace Vantrel::detail {

struct CharacterState {
  /// Character shader name -> its transparent replacement (null where none was found).
  std::map<std::string, std::shared_ptr<torvo::Shader>, std::less<>> role_replacements;
  bool role_replacements_built = false;
  /// Shared by every projected shadow; the detail tier sets it.
  int shadow_size = 2048;

  static CharacterState& Get();
};

}  // namespace Vantrel::detail
