#pragma once
// The callback types shared by the whole shell. An empty std::function means "no listener".

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvo {
class Object;
}
class TablePhysical;

struct EventUtils {
  using Event = std::function<void()>;
  using EventWithFloat = std::function<void(float)>;
  using EventWithInt = std::function<void(int)>;
  /// The bytes, or null for "none"; the pointer is valid only during the call.
  using EventWithByte = std::function<void(const std::vector<std::uint8_t>* bytes)>;
  using EventWithParam = std::function<void(const std::any&)>;
  using EventWithString = std::function<void(const std::string&)>;
  using EventWithBool = std::function<void(bool)>;
  using EventWithVector2 = std::function<void(float x, float y)>;
  using EventPhysical = std::function<void(const std::shared_ptr<TablePhysical>&)>;
  /// 64-bit sequence number, message id, body (bytes in a string, as they reach the scripts).
  using SocketDispatchEvent = std::function<void(std::int64_t sequence, std::int32_t message_id, const std::string& body)>;
  /// Link text in, text out.
  using LinkTexthEvent = std::function<std::string(const std::string&)>;
  /// Image element and its id text.
  using ImageTexthEvent = std::function<void(const std::shared_ptr<torvo::Object>& image, const std::string& id)>;
};
