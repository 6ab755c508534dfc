-- The demo game: each step prints what it does; the game quits by itself once every step is
-- done (or after a safety limit of frames).
local log = require("demo/log")
local net = require("demo/net")
local screen = require("demo/screen")
local json = require("rapidjson")
require("demo/proto")  -- registers the protocol while the script bundles are loaded

local M = {}

local SIGN = "demo"
-- Real seconds, so that an unpaced player gives up no sooner than a paced one.
local LIMIT_SECONDS = 60
local startedAt = 0
local steps = { bundles = false, download = false, putget = false, net = false, screen = false }
local quitting = false
-- A web request delivers its callbacks only while the object lives, so the game holds it.
local http
local backgroundFiles = 0

-- The config bundle is gone after LaunchStart, so the table is read now.
local items = json.decode(assert(Native.GameUtils.ReadAllBytesByBundle("Config/Items"), "no Config/Items"))

local function loadBundles()
  local manager = Native.ABDLManager.GetInstance()
  local wanted = { "ui/main", "ui/shop" }
  local order = manager:GetDependencies(wanted, true)
  log.info("bundles: loading " .. table.concat(wanted, ", ") .. " in the order " .. table.concat(order, " > "))
  local batch = Native.ABDownLoader.New(wanted, SIGN, true)
  local reported = -1
  -- The launcher's window shows the loading until the game's own screens take over.
  batch:Load(function()
    Native.HotFixWindow.OnCompleteLoading()
    for _, path in ipairs(wanted) do
      local asset = manager:GetAsset(path, SIGN)
      local name = Native.Torvo.IsNull(asset) and "none" or asset.name
      log.info("bundles: " .. path .. " loaded, main asset '" .. name .. "'")
    end
    steps.bundles = true
    -- The update window gives way to the game's own screen.
    Native.HotFixWindow.OnDestroy()
    screen.show(SIGN)
    PlayerSummary.bundles = #order .. " loaded with their dependencies under the sign '" .. SIGN .. "'"
  end, function(progress)
    local tenth = math.floor(progress * 10)
    Native.HotFixWindow.OnResLoading(progress, "Loading the game")
    if tenth ~= reported then
      reported = tenth
      log.info(string.format("bundles: batch progress %d%%", math.floor(progress * 100)))
    end
  end)
end

local function startBackgroundDownload()
  local hotfix = Native.HotFixManager.GetInstance()
  local sum = hotfix:GetHotFixPlayAndDowneSumCount()
  if hotfix:IsHoxFixComplete() then
    log.info("download: resources are complete, nothing to fetch in the background")
    steps.download = true
    return
  end
  backgroundFiles = hotfix:GetHotFixPlayAndDownLeftCount()
  log.info("download: " .. backgroundFiles .. " of " .. sum ..
           " files are left; fetching them in the background during play")
  hotfix:LuaPlayAndDownEvent(function(code)
    log.error("download: background download failed (" .. (code == 1 and "saving" or "fetching") .. ")")
    steps.download = true
  end)
  hotfix:StartPlayAndDown(2)
end

local function checkAuthCode()
  local now = os.time()
  local sealed = Native.GameUtils.AuthCode("player=demo;level=7", true, "demo-key", 600, now)
  local opened = Native.GameUtils.AuthCode(sealed, false, "demo-key", 600, now)
  log.info("authcode: sealed " .. #sealed .. " characters, opened again: '" .. opened .. "'")
  PlayerSummary.authcode = opened == "player=demo;level=7" and "round trip ok" or "round trip FAILED"
end

local function putAndGet()
  if not Native.PostWebRequest or Native.ServerConfig.PostWebRequestURL == "" then
    log.info("put-and-get: no service configured")
    steps.putget = true
    return
  end
  http = Native.PostWebRequest.New()
  local uuid = "demo-save-1"
  local save = json.encode({ level = 7, items = { 1, 2 } })
  http:OnPut(save, uuid, function(status)
    log.info("put-and-get: put '" .. save .. "' under " .. uuid .. ", status " .. status)
    if status ~= 0 then
      PlayerSummary.putget = "put failed with status " .. status
      steps.putget = true
      return
    end
    http:OnGet(uuid, function(getStatus, bytes)
      log.info("put-and-get: got '" .. bytes .. "', status " .. getStatus)
      PlayerSummary.putget = (getStatus == 0 and bytes == save) and "stored and read back" or
                             ("read back failed with status " .. getStatus)
      steps.putget = true
    end)
  end)
end

function M.start(version)
  startedAt = Native.Torvo.Time.realtimeSinceStartup
  log.info("start: scripts of resource version " .. version .. " (built in " .. Native.AssetDataPath.ResVersion ..
           ", server " .. Native.ServerConfig.ResVersion .. ")")
  local names = {}
  for _, item in ipairs(items.items) do names[#names + 1] = item.name .. " " .. item.price .. " " .. items.currency end
  log.info("config: items " .. table.concat(names, ", "))
  checkAuthCode()
  loadBundles()
  startBackgroundDownload()
  putAndGet()
  net.start()
  -- A timer a few frames from now shows the frame timers working.
  Native.FrameTick.New(5, function() log.info("timer: 5 frames have passed") end)
end

local function finish(reason)
  quitting = true
  net.stop()
  PlayerSummary.connection = net.state()
  PlayerSummary.demo = reason
  log.info("quit: " .. reason)
  Native.HotFixWindow.OnDestroy()
  Native.Torvo.Application.Quit()
end

function M.update()
  if quitting then return end
  if not steps.download then
    local hotfix = Native.HotFixManager.GetInstance()
    if hotfix:IsHoxFixComplete() then
      steps.download = true
      log.info("download: background download complete (" .. backgroundFiles .. " files)")
    end
  end
  steps.net = net.done or net.failed ~= nil
  screen.update()
  steps.screen = screen.done
  PlayerSummary.connection = net.state()
  if steps.bundles and steps.download and steps.putget and steps.net and steps.screen then
    finish(net.failed and "done, the game server was not reached" or "every step done")
  elseif Native.Torvo.Time.realtimeSinceStartup - startedAt >= LIMIT_SECONDS then
    local missing = {}
    for name, done in pairs(steps) do if not done then missing[#missing + 1] = name end end
    table.sort(missing)
    log.error("quit: steps not done after " .. LIMIT_SECONDS .. " s: " .. table.concat(missing, ", "))
    finish("gave up waiting for " .. table.concat(missing, ", "))
  end
end

function M.command(command, value)
  if command == "ApplicationPause" then
    log.info(value and "pause: the game is paused" or "pause: the game goes on")
    PlayerSummary.pause = value and "paused" or "paused and resumed"
  end
end

return M
