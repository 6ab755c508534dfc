#include "graphics/quality/dbop.h"

#include <algorithm>

#include "launch/shell_services.h"
#include "torvo/core/scene_object.h"

namespace Vantrel {

void DisableBasedOnGraphicsQuality::OnCreate() {
  if (enabled()) DBOPMgr::Instance().RegisterDBOP(torvo::SharedFrom(this));
}

void DisableBasedOnGraphicsQuality::OnDestroy() {
  // At the end of the process the registry may be gone before the scene's objects.
  if (ShellServices* services = ShellServices::Live())
    if (DBOPMgr* mgr = services->Find<DBOPMgr>()) mgr->UnregisterDBOP(this);
}

DBOPMgr& DBOPMgr::Instance() { return ShellServices::Current().Get<DBOPMgr>(); }

void DBOPMgr::RegisterDBOP(const std::shared_ptr<DisableBasedOnGraphicsQuality>& dbop) {
  if (torvo::IsNull(dbop)) return;
  for (const auto& h : _dbops)
    if (h.Is(dbop.get())) return;
  HandleDBOP(*dbop);
  _dbops.emplace_back(dbop);
}

void DBOPMgr::UnregisterDBOP(const DisableBasedOnGraphicsQuality* dbop) {
  auto it = std::find_if(_dbops.begin(), _dbops.end(), [dbop](const auto& h) { return h.Is(dbop); });
  if (it != _dbops.end()) _dbops.erase(it);
}

void DBOPMgr::HandleDBOP(DisableBasedOnGraphicsQuality& dbop) {
  torvo::SceneObject* object = dbop.object();
  if (!object) return;
  const bool active = GraphicsDetails::QualityLevel() >= dbop._graphicsDetailsLevel;
  if (object->active_self() != active) object->SetActive(active);
}

void DBOPMgr::OnGraphicsDetailsChanged() {
  // A snapshot: activating an object creates its components, which may register (and grow the
  // list) or destroy others while the pass runs.
  for (const auto& dbop : Registered())
    if (!torvo::IsNull(dbop)) HandleDBOP(*dbop);
}

std::vector<std::shared_ptr<DisableBasedOnGraphicsQuality>> DBOPMgr::Registered() const {
  std::vector<std::shared_ptr<DisableBasedOnGraphicsQuality>> out;
  out.reserve(_dbops.size());
  for (const auto& h : _dbops)
    if (auto c = h.Get()) out.push_back(std::move(c));
  return out;
}

}  // namespace Vantrel
