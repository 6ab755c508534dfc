/*
 * Fetches the quality state and its links from the current ShellServices, so neither is a global
 * of its own.
 */
#include "quality_state.h"

#include "graphics/quality/quality_links.h"
#include "launch/shell_services.h"

namespace Vantrel {

detail::QualityState& detail::QualityState::Get() { return ShellServices::Current().Get<QualityState>(); }

QualityLinks& QualityLinks::Get() { return ShellServices::Current().Get<QualityLinks>(); }

}  // namespace Vantrel
