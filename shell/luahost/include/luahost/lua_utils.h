#pragma once
// LuaUtils: engine features in a form the scripts call easily: a simulated tap, notifications,
// and images from bytes. Main thread only. (The navigation-mesh, physics and animation helpers
// of this class are added with those parts.)

#include <memory>
#include <string>
#include <string_view>

namespace torvo {
class Animation;
class AnimationState;
class SceneObject;
class Sprite;
class Texture2D;
}  // namespace torvo

class LuaUtils {
 public:
  /// A tap on `go`: a submit event, then a pointer click, each with new event data of the
  /// current event system, delivered to `go` itself. With no current event system, or a null or
  /// destroyed `go`, nothing is sent and an error line says why.
  static void ClickButton(const std::shared_ptr<torvo::SceneObject>& go);
  /// Forwards to the running Lua host (TotalManager); an error line when none runs.
  static void AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                     const std::string& content);
  /// The decoded image (PNG, JPEG or BMP) at its own size; iW and iH are the size asked for
  /// before decoding and do not limit it. Null with the error line "LuaUtils.LoadImage: ..." for
  /// bytes that do not decode: nothing is allocated for them.
  static std::shared_ptr<torvo::Texture2D> LoadImage(std::string_view bytes, int iW, int iH);
  /// LoadImage(bytes, 70, 70) as a sprite over the whole texture, pivot at the lower-left
  /// corner; null when the bytes do not decode.
  static std::shared_ptr<torvo::Sprite> LoadWWWImage(std::string_view bytes);
  /// The PNG file bytes of the texture; empty for a null or empty texture.
  static std::string GetPngByte(const std::shared_ptr<torvo::Texture2D>& img);

  /// The state named `name` of the animation component `anim`; null when `anim` is null or
  /// destroyed or has no such state (the scripts test the result with IsNull).
  static std::shared_ptr<torvo::AnimationState> GetAnimatorState(const std::shared_ptr<torvo::Animation>& anim,
                                                                 const std::string& name);
};
