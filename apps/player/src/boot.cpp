/*
 * Connects the player's frame loop to a game package or a lone scene. With a package, construction
 * first sets up layers, launch hooks and the resource root, then the device, then the launcher;
 * summary lines and the frame observer come last. From there work arrives through OnFrame, which
 * samples the background download, feeds window input, prints update progress and saves
 * screenshots. The summary callbacks read what those frames left in the members. Observer and
 * callbacks hold `this`, so the player may neither run frames nor print its summary once the Boot
 * is gone.
 */
#include "boot.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "boot/shell_boot.h"
#include "hotfix/hot_fix_manager.h"
#include "hotfix/hot_fix_window.h"
#include "launch/asset_data_path.h"
#include "launch/launch_mono.h"
#include "launch/server_config.h"
#include "launch/shell_services.h"
#include "luahost/game_utils.h"
#include "luahost/lua_host_links.h"
#include "luahost/total_manager.h"
#include "scene_file.h"
#include "torvo/assets/resources.h"
#include "torvo/core/log.h"
#include "torvo/core/package_settings.h"
#include "torvo/files/files.h"
#include "torvo/render/render.h"
#include "torvo/render/window_input.h"
#include "torvo/ui/event_system.h"

namespace {

constexpr int kBarWidth = 30;

std::string Plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The package's layer names and collision matrix, into the world before anything is built.
void LoadLayers(torvo::World& world, const std::string& package) {
  const auto file = std::filesystem::path(package) / "package-settings.json";
  if (!std::filesystem::exists(file)) return;  // AssetDataPath reports the missing file
  auto settings = torvo::PackageSettings::Load(file);
  // A file that does not load leaves no settings to apply, so its own status stands in for the
  // result. Either failure is logged and the start goes on.
  const torvo::Status loaded = settings ? world.layers().Load(*settings) : settings.status();
  if (!loaded) torvo::Log::Error("torvo-player: " + loaded.detail());
}

// "0 Default, 5 UI, 8 Role; 2 pairs do not collide".
std::string LayersLine(const torvo::Layers& layers) {
  std::string line;
  for (int i = 0; i < torvo::Layers::kCount; ++i)
    if (!layers.LayerToName(i).empty()) line += (line.empty() ? "" : ", ") + std::to_string(i) + " " + layers.LayerToName(i);
  long apart = 0;
  // Starting b at a counts each pair once and includes a layer with itself: if only layers 5 and 8
  // ignore each other, the count is 1, not 2, and the line ends in "1 pair does not collide".
  for (int a = 0; a < torvo::Layers::kCount; ++a)
    for (int b = a; b < torvo::Layers::kCount; ++b) apart += layers.Collide(a, b) ? 0 : 1;
  return line + "; " + Plural(apart, "pair does", "pairs do") + " not collide";
}

// Lua's print, still on standard output, and in the --log file as well. Only Lua calls may raise
// here (a failing __tostring), so nothing with a destructor lives across them.
int PrintToLog(lua_State* L) {
  auto* player = static_cast<Player*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int count = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    // Pushes the converted argument on top, where luaL_addvalue takes and pops it. Arguments are
    // read by absolute index, since the buffer may keep a stack slot of its own above them.
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  std::size_t size = 0;
  // The string stays on the stack until the return, which keeps `text` valid through the writes;
  // the explicit size lets embedded zero bytes through.
  const char* text = lua_tolstring(L, -1, &size);
  std::fwrite(text, 1, size, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  player->WriteToLogFile("Print", std::string_view(text, size));
  return 0;
}

// Every VM the host makes gets that print after the shell's own bindings.
void RoutePrint(Player& player) {
  auto& bind = ShellServices::Current().Get<LuaHostLinks>().bind;
  // The old hook is moved into the closure before the assignment replaces it, and runs first, so a
  // print that it sets is overwritten here. Each VM keeps the player's bare address, so no script
  // may print after the Player is gone.
  bind = [shell = std::move(bind), &player](torvo::lua::State& lua) {
    if (shell) shell(lua);
    lua_pushlightuserdata(lua.get(), &player);
    lua_pushcclosure(lua.get(), PrintToLog, 1);
    lua_setglobal(lua.get(), "print");
  };
}

}  // namespace

Boot::Boot(Player& player) : player_(player), terminal_(::isatty(STDOUT_FILENO) != 0) {
  const bool package = !player_.options().package.empty();
  if (package) {
    LoadLayers(player_.world(), player_.options().package);
    ShellBoot::Wire();
    torvo::Resources::Shared().SetRoot(std::filesystem::path(player_.options().package) / "Resources");
  }
  StartDevice();
  if (package) StartShell();
  AddSummaryLines();
  player_.AddFrameObserver([this](long frame) { OnFrame(frame); });
}

Boot::~Boot() {
  // The services hold scene objects and threads; they go before the world does.
  ShellServices::Release();
  // The renderer was built on this device, so it goes first. The global device is cleared next,
  // before this object drops its own reference.
  renderer_.reset();
  torvo::Graphics::SetDevice(nullptr);
  device_.reset();
}

std::string Boot::DeviceKind() const { return device_ ? std::string(device_->kind()) : "none"; }

torvo::Status Boot::LoadScene(const SceneFile& scene) {
  torvo::Status built = scene.Instantiate(player_.world());
  scene_line_ = scene.path() + ", " + Plural(scene.object_count(), "object", "objects");
  if (!built) scene_line_ += " (with faults)";
  return built;
}

// Tries devices in falling order: a window or headless one, then a recording one, then a
// RecordingDevice made directly. So device_ is set whatever fails, and the renderer can be built
// on it.
void Boot::StartDevice() {
  const PlayerOptions& o = player_.options();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset.
  const bool window = !o.headless && ((display && *display) || (wayland && *wayland));
  torvo::DeviceOptions options;
  options.type = window ? torvo::DeviceType::kWindow : torvo::DeviceType::kHeadless;
  options.title = "torvo-player";
  options.vsync = false;  // the player paces frames itself
  auto device = torvo::CreateDevice(options);
  if (!device) {
    torvo::Log::Warning("torvo-player: no GPU device (" + device.status().detail() + "); frames are recorded, not drawn");
    options.type = torvo::DeviceType::kRecording;
    device = torvo::CreateDevice(options);
  }
  device_ = device ? std::move(*device) : std::make_shared<torvo::RecordingDevice>();
  renderer_ = std::make_unique<torvo::SceneRenderer>(player_.world(), device_);
  if (device_->kind() == "recording") {
    // A recording kept for ever would grow without end; the player only needs the frames to happen.
    if (auto* recording = dynamic_cast<torvo::RecordingDevice*>(device_.get())) {
      recording->set_keep_values(false);
      recording->set_max_ops(0);
    }
  }
  // A folder that cannot be made does not stop the run: the stored error keeps OnFrame from saving
  // screenshots and shows up in the summary.
  if ((o.screenshot_every > 0 || !o.screenshot_at.empty()) && !torvo::files::CreateFolders(o.screenshots))
    screenshot_error_ = "cannot create " + o.screenshots;
}

void Boot::StartShell() {
  torvo::World& world = player_.world();
  auto camera_object = world.CreateObject("Main Camera");
  camera_object->set_tag("MainCamera");
  auto camera = camera_object->AddComponent<torvo::Camera>();
  camera->clear_flags = torvo::CameraClearFlags::kSolidColor;
  camera->background_color = torvo::Color{0.05f, 0.05f, 0.08f, 1.0f};
  world.CreateObject("EventSystem")->AddComponent<torvo::EventSystem>();

  const std::string& server = player_.options().config_server;
  if (!server.empty()) {
    // The build's own settings are read first, so that only the configuration address changes.
    AssetDataPath::GetInstance();
    // Bound by reference, so the stored addresses themselves are overwritten, for every channel
    // alike.
    for (auto& url : ServerConfig::ChannelUrls()) url = server;
  }
  if (const std::string& scripts = player_.options().scripts; !scripts.empty()) {
    GameUtils::ScriptFolder() = scripts;
    LaunchMono::SkipLogo() = true;
  }
  ShellBoot::Launch(world);
  // After the launch, which wires the shell's services again; the Lua host is made later.
  RoutePrint(player_);
}

// Registers callbacks, not text: each is evaluated when the summary is printed, so the lines show
// the state at the end of the run. Without a package, the lines about the package and its shell
// are left out.
void Boot::AddSummaryLines() {
  player_.AddSummary("device", [this] { return DeviceKind(); });
  if (!player_.options().scene.empty()) player_.AddSummary("scene", [this] { return scene_line_; });
  if (player_.options().package.empty()) {
    AddScreenshotLine();
    return;
  }
  player_.AddSummary("layers", [this] { return LayersLine(player_.world().layers()); });
  player_.AddSummary("resources", [] {
    std::string line = "built in " + std::to_string(AssetDataPath::ResVersion());
    if (ServerConfig::ResVersion() > 0) line += ", server " + std::to_string(ServerConfig::ResVersion());
    return line;
  });
  player_.AddSummary("downloaded", [this] {
    auto manager = HotFixManager::Instance();
    if (torvo::IsNull(manager)) return std::string("no update check (the launch did not reach it)");
    std::string line = Plural(manager->SavedFileCount(), "file", "files") + " before play";
    if (background_sum_ > 0) {
      // The last sample may be older than the end of the download, so completion overrides it with
      // 0. With a sum of 40 and 15 left the line says "25 of 40", and once complete "40 of 40".
      const int left = manager->IsHoxFixComplete() ? 0 : background_left_;
      line += ", " + std::to_string(background_sum_ - left) + " of " + std::to_string(background_sum_) +
              " in the background";
    }
    line += manager->IsHoxFixComplete() ? "; resources complete" : "; resources incomplete";
    return line;
  });
  player_.AddSummary("lua host", [] {
    auto host = TotalManager::Instance();
    if (torvo::IsNull(host)) return std::string("not created");
    return std::string(host->Initialization() ? "scripts started (LaunchStart ran)" : "created, scripts not started");
  });
  AddScreenshotLine();
  // Lines the game adds itself: the string values of the table PlayerSummary of its scripts.
  player_.AddSummaryProvider([] {
    std::vector<std::pair<std::string, std::string>> lines;
    auto host = TotalManager::Instance();
    if (torvo::IsNull(host) || !host->ScriptEnv().is_table()) return lines;
    try {
      torvo::lua::Ref table = host->ScriptEnv()["PlayerSummary"];
      if (!table.is_table()) return lines;
      table.ForEach([&](const torvo::lua::Ref& key, const torvo::lua::Ref& value) {
        if (key.type() == LUA_TSTRING && (value.type() == LUA_TSTRING || value.type() == LUA_TNUMBER))
          lines.emplace_back(key.As<std::string>(), value.As<std::string>());
      });
    } catch (const std::exception& e) {
      // Lines read before the fault are kept; the message joins them.
      lines.emplace_back("game", std::string("its summary could not be read: ") + e.what());
    }
    // Lua walks a table in no fixed order; sorting keeps the lines in the same order from run to
    // run.
    std::sort(lines.begin(), lines.end());
    return lines;
  });
}

void Boot::AddScreenshotLine() {
  player_.AddSummary("screenshots", [this] {
    if (player_.options().screenshot_every <= 0 && player_.options().screenshot_at.empty()) return std::string("off");
    if (!screenshot_error_.empty()) return std::to_string(screenshots_written_) + " written; " + screenshot_error_;
    return std::to_string(screenshots_written_) + " in " + player_.options().screenshots;
  });
}

void Boot::OnFrame(long frame) {
  if (auto host = TotalManager::Instance(); !torvo::IsNull(host) && !host->StartFailure().empty())
    player_.Fail(host->StartFailure());
  // The background download forgets its counts when it ends, so they are sampled while it runs.
  if (auto manager = HotFixManager::Instance(); !torvo::IsNull(manager)) {
    const int sum = manager->GetHotFixPlayAndDowneSumCount();
    if (sum > 0) {
      // The largest total seen is kept, but the newest remaining count. Samples of 0 are ignored,
      // so the last values stand after the download has ended.
      background_sum_ = std::max(background_sum_, sum);
      background_left_ = manager->GetHotFixPlayAndDownLeftCount();
    }
  }
  if (device_ && device_->kind() == "gles3-sdl") {
    if (!torvo::PumpWindowEvents(*device_)) player_.world().application().Quit();
    // Handled before the next frame's updates, as a script's steps are.
    for (const torvo::PointerInput& e : torvo::TakeWindowPointerInput(*device_))
      if (torvo::EventSystem* events = torvo::EventSystem::current()) events->Feed(e);
  }
  ShowProgress();
  const int every = player_.options().screenshot_every;
  // Testing `every` first keeps the remainder from dividing by zero. With 30 this saves at frames
  // 30, 60 and 90, until a first error ends screenshots for the rest of the run.
  if (every > 0 && screenshot_error_.empty() && frame % every == 0) SaveScreenshot(frame);
  // The whole list is walked, as one frame may be listed under several names.
  for (const auto& [at, name] : player_.options().screenshot_at)
    if (at == frame && screenshot_error_.empty()) SaveScreenshot(name + ".png");
}

void Boot::ShowQuestion() {
  const std::string& question = HotFixWindow::QuestionText();
  if (question == last_question_) return;
  // Stored even when empty, so that the same question asked again after it went away is printed
  // again.
  last_question_ = question;
  if (question.empty()) return;
  if (bar_open_) std::printf("\n");
  bar_open_ = false;
  std::printf("  ? %s\n", question.c_str());
  // A window has a pointer to tap with; without one the run would wait in silence.
  if (DeviceKind() != "gles3-sdl")
    std::printf("    waiting for a tap on a button of this tip: --input FILE clicks it; a build with IsHotfixNow "
                "answers a download question yes at once\n");
  std::fflush(stdout);
}

void Boot::ShowProgress() {
  ShowQuestion();
  const std::string message = HotFixWindow::MessageText();
  const bool shown = HotFixWindow::SliderShown();
  if (!shown) {
    if (bar_open_) {
      std::printf("\n");
      bar_open_ = false;
      // No real percentage is -1, so the next bar is drawn at once, even at the value where this
      // one stopped.
      last_percent_ = -1;
    }
    if (!message.empty() && message != last_message_) std::printf("  | %s\n", message.c_str());
    last_message_ = message;
    std::fflush(stdout);
    return;
  }
  const float value = std::clamp(HotFixWindow::SliderValue(), 0.0f, 1.0f);
  const int percent = static_cast<int>(std::lround(value * 100.0f));
  if (percent == last_percent_ && message == last_message_) return;
  // Without a terminal, a line per tenth keeps a log readable.
  if (!terminal_ && message == last_message_ && percent / 10 == last_percent_ / 10 && percent != 100) return;
  // The value is clamped to 0..1, so the filled part stays within 0..30 and the number of dots
  // cannot go negative: 0.5 gives 15 of each.
  const int filled = static_cast<int>(std::lround(value * kBarWidth));
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  // On a terminal, \r goes back to the line start and \033[K erases what a longer earlier message
  // left; elsewhere each state gets a line of its own.
  std::printf(terminal_ ? "\r  [%s] %3d%%  %s\033[K" : "  [%s] %3d%%  %s\n", bar.c_str(), percent, message.c_str());
  bar_open_ = terminal_;
  // Only printed values are remembered, so tenths are measured from the last line written: with an
  // unchanged message, a log that shows 38 gets 41 next, but not 43 after it.
  last_percent_ = percent;
  last_message_ = message;
  std::fflush(stdout);
}

void Boot::SaveScreenshot(long frame) {
  // Holds any long: 6 characters, up to 20 for the number, 4 for the extension and the terminator
  // make 31. Frame 120 becomes frame-000120.png.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
  SaveScreenshot(std::string(name));
}

void Boot::SaveScreenshot(const std::string& name) {
  if (torvo::Status saved = torvo::SaveScreenshot(*device_, nullptr, player_.options().screenshots + "/" + name,
                                                    player_.options().screenshot_width,
                                                    player_.options().screenshot_height);
      saved.ok()) {
    ++screenshots_written_;
  } else {
    // OnFrame tests this before each picture, so a full disk gives one warning and not one per
    // screenshot.
    screenshot_error_ = saved.detail();
    torvo::Log::Warning("torvo-player: screenshot " + name + ": " + saved.detail());
  }
}
