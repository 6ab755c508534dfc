/*
 * Holds the process's current bridge and the desktop fallback whose lookups all answer not found.
 * Current creates the fallback on first use, and SetCurrent swaps in another bridge and hands the
 * old one back, so a test can restore it afterwards.
 */
#include "torvo/host/host_bridge.h"

#include <mutex>

namespace torvo {

namespace {
// Guards only the swap of the current bridge; calls themselves are main-thread only.
std::mutex g_bridge_mutex;
std::shared_ptr<HostBridge> g_bridge;

Result<HostValue> Absent(std::string detail) { return Status::NotFound(std::move(detail)); }
}  // namespace

// The case numbers follow the order of alternatives in HostValue, so a change to that order must
// be repeated here.
HostType TypeOf(const HostValue& value) {
  switch (value.index()) {
    case 1: return HostType::kString;
    case 2: return HostType::kInt;
    case 3: return HostType::kBool;
    case 4: return HostType::kFloat;
    case 5: return HostType::kLong;
    case 6: return HostType::kObject;
    default: return HostType::kVoid;
  }
}

std::string_view ToString(HostType type) {
  switch (type) {
    case HostType::kVoid: return "void";
    case HostType::kString: return "string";
    case HostType::kInt: return "int";
    case HostType::kBool: return "bool";
    case HostType::kFloat: return "float";
    case HostType::kLong: return "long";
    case HostType::kObject: return "object";
  }
  // Reached only by a value outside the enumerators.
  return "void";
}

HostBridge::~HostBridge() = default;

HostBridge& HostBridge::Current() {
  std::lock_guard lock(g_bridge_mutex);
  if (!g_bridge) g_bridge = std::make_shared<DesktopHost>();
  // The reference does not keep the bridge alive: it holds only until SetCurrent replaces the
  // bridge and the last shared pointer to it is dropped.
  return *g_bridge;
}

std::shared_ptr<HostBridge> HostBridge::SetCurrent(std::shared_ptr<HostBridge> bridge) {
  std::lock_guard lock(g_bridge_mutex);
  auto previous = std::move(g_bridge);
  g_bridge = bridge ? std::move(bridge) : std::make_shared<DesktopHost>();
  // Null when no bridge was installed and Current has not yet created the default one.
  return previous;
}

Result<HostValue> DesktopHost::FindClass(std::string_view class_name) {
  return Absent("no host class " + std::string(class_name) + " on this platform");
}

Result<HostValue> DesktopHost::GetStaticField(HostObject, std::string_view field, HostType) {
  return Absent("no host field " + std::string(field) + " on this platform");
}

Result<HostValue> DesktopHost::CallStatic(HostObject, std::string_view method, std::span<const HostValue>, HostType) {
  return Absent("no host method " + std::string(method) + " on this platform");
}

Result<HostValue> DesktopHost::CallMethod(HostObject, std::string_view method, std::span<const HostValue>, HostType) {
  return Absent("no host method " + std::string(method) + " on this platform");
}

}  // namespace torvo
