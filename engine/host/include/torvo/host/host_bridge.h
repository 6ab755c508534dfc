#pragma once
// The bridge to the Android host's classes: static fields, static methods and instance methods
// with typed arguments and results, and the host's way back into named scene objects.
//
// One bridge is current per process. The default is the desktop bridge, which has no classes:
// every lookup fails (not found), so callers fall back to their desktop behaviour. Tests
// install a ScriptedHost, which records every call and answers from a table.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "torvo/core/status.h"

namespace torvo {

class World;

/// A host object or class; id 0 is the null handle.
struct HostObject {
  std::int64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const HostObject&) const = default;
};

enum class HostType : std::uint8_t { kVoid, kString, kInt, kBool, kFloat, kLong, kObject };

/// A typed argument or result: string, int (32-bit), bool, float, long (64-bit), object handle.
using HostValue = std::variant<std::monostate, std::string, std::int32_t, bool, float, std::int64_t, HostObject>;

/// The HostType a value carries (kVoid for monostate).
HostType TypeOf(const HostValue& value);
/// "void", "string", "int", "bool", "float", "long" or "object".
std::string_view ToString(HostType type);

/// Every call answers a value of the requested type (monostate for kVoid), or a failure: not found
/// for a missing class, field, method or answer; invalid argument for a null or wrong handle and
/// for a result type other than the member's.
class HostBridge {
 public:
  virtual ~HostBridge();

  /// A class by its dotted name ("com.example.Main"); the value is its handle.
  virtual Result<HostValue> FindClass(std::string_view class_name) = 0;
  /// A static field of a class handle, read as `type`.
  virtual Result<HostValue> GetStaticField(HostObject cls, std::string_view field, HostType type) = 0;
  /// A static method of a class handle; `result` kVoid for methods without a result.
  virtual Result<HostValue> CallStatic(HostObject cls, std::string_view method, std::span<const HostValue> args,
                                HostType result) = 0;
  /// An instance method of an object handle.
  virtual Result<HostValue> CallMethod(HostObject object, std::string_view method, std::span<const HostValue> args,
                                HostType result) = 0;

  /// The process-wide bridge (the desktop bridge until another is installed).
  static HostBridge& Current();
  /// Installs a bridge; null restores the desktop bridge. Returns the previous one.
  static std::shared_ptr<HostBridge> SetCurrent(std::shared_ptr<HostBridge> bridge);
};

/// The bridge of machines without a host: no classes, every lookup fails.
class DesktopHost final : public HostBridge {
 public:
  Result<HostValue> FindClass(std::string_view class_name) override;
  Result<HostValue> GetStaticField(HostObject cls, std::string_view field, HostType type) override;
  Result<HostValue> CallStatic(HostObject cls, std::string_view method, std::span<const HostValue> args,
                        HostType result) override;
  Result<HostValue> CallMethod(HostObject object, std::string_view method, std::span<const HostValue> args,
                        HostType result) override;
};

/// A host for tests: classes and objects are declared, answers come from a table, and every call
/// (also a failing one) is recorded in order.
class ScriptedHost final : public HostBridge {
 public:
  enum class CallKind : std::uint8_t { kFindClass, kGetStaticField, kCallStatic, kCallMethod };
  struct Call {
    CallKind kind;
    std::string target;  // class name, or the name the object was declared with
    std::string member;  // field or method; empty for kFindClass
    std::vector<HostValue> args;
  };

  /// Declares a class; returns its handle (the same handle when declared again).
  HostObject AddClass(std::string class_name);
  /// Declares an object; `name` only labels it in the call record.
  HostObject AddObject(std::string name);
  /// The value a static field read or a call on `target` answers with. A call whose result type
  /// differs from the answer's type fails; a call with a result but no answer fails too.
  void SetAnswer(HostObject target, std::string member, HostValue value);

  const std::vector<Call>& calls() const { return calls_; }
  /// The recorded calls of one member, in order.
  std::vector<Call> CallsOf(std::string_view member) const;
  void ClearCalls() { calls_.clear(); }

  Result<HostValue> FindClass(std::string_view class_name) override;
  Result<HostValue> GetStaticField(HostObject cls, std::string_view field, HostType type) override;
  Result<HostValue> CallStatic(HostObject cls, std::string_view method, std::span<const HostValue> args,
                        HostType result) override;
  Result<HostValue> CallMethod(HostObject object, std::string_view method, std::span<const HostValue> args,
                        HostType result) override;

 private:
  Result<HostValue> Answer(CallKind kind, HostObject target, std::string_view member, std::span<const HostValue> args,
                    HostType result);

  struct Entry {
    std::string name;
    bool is_class;
  };
  std::map<std::int64_t, Entry> entries_;
  std::map<std::pair<std::int64_t, std::string>, HostValue> answers_;
  std::vector<Call> calls_;
  std::int64_t next_id_ = 1;
};

/// A component that the host may address by its object's name (the way back from the host).
class HostMessageReceiver {
 public:
  virtual ~HostMessageReceiver() = default;
  /// Handles `method` with one text; false when this receiver has no such method.
  virtual bool OnHostMessage(std::string_view method, const std::string& text) = 0;
};

/// The host's call into the scene: the first active object named `object_name` whose components
/// include a HostMessageReceiver that handles `method`. False, with an error line, when there is
/// no such object or no receiver takes the method.
bool SendMessage(World& world, std::string_view object_name, std::string_view method, const std::string& text);

}  // namespace torvo
