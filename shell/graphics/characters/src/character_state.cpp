/*
 * Hands out the CharacterState entry held by the current ShellServices.
 */
#include "character_state.h"

#include "launch/shell_services.h"

namespace Vantrel::detail {

CharacterState& CharacterState::Get() { return ShellServices::Current().Get<CharacterState>(); }

}  // namespace Vantrel::detail
