-- The game-server conversation: log in, send numbered echoes and unnumbered heartbeats (one every
-- HEARTBEAT_FRAMES frames, on a frame timer), drop what the server confirms, then drop the
-- connection once on purpose and carry the unconfirmed messages over to the next one.
local log = require("demo/log")
local proto = require("demo/proto")
local json = require("rapidjson")

local M = { done = false, failed = nil, connections = 0, confirmed = 0, echoes = 0, heartbeats = 0, pushes = {} }

local socket
local nextUl = 0          -- the last uplink number given
local firstUl = 1         -- the first number of this session
local reconnected = false
local RECONNECT_FRAMES = 10
local HEARTBEAT_FRAMES = 15
local HEARTBEATS = 3
local settled = false     -- every numbered message confirmed after the reconnection

local function sendNumbered(id, message)
  nextUl = nextUl + 1
  socket:Send(nextUl, id, proto.encode(id, message))
  return nextUl
end

local function echo(text)
  local ul = sendNumbered(proto.ECHO_REQ, { payload = text })
  log.info("net: echo #" .. ul .. " '" .. text .. "' sent (numbered, kept until confirmed)")
end

local function heartbeat()
  socket:Send(0, proto.HEARTBEAT_REQ, proto.encode(proto.HEARTBEAT_REQ, { client_time = os.time() * 1000 }))
  log.info("net: heartbeat sent (unnumbered, forgotten once sent)")
end

local function heartbeatTimer()
  Native.FrameTick.New(HEARTBEAT_FRAMES, function()
    if M.done or M.failed then return end
    heartbeat()
    heartbeatTimer()
  end)
end

local function checkDone()
  if settled and M.heartbeats >= HEARTBEATS and not M.done then
    M.done = true
    log.info("net: conversation complete")
  end
end

local function login()
  M.connections = M.connections + 1
  -- Ahead of everything else on the new connection; never kept.
  socket:SendPriority(0, proto.LOGIN_REQ, proto.encode(proto.LOGIN_REQ, { account = "demo", token = "t0ken" }))
  log.info("net: connected (connection " .. M.connections .. "), login sent")
end

local function dropAndReconnect()
  -- Two more echoes leave in no frame: the connection goes before the next send pass, so they
  -- are still unconfirmed when the next connection logs in.
  echo("lost in the drop 1")
  echo("lost in the drop 2")
  socket:IsSuspendSend(true)
  socket:Closed()
  reconnected = true
  log.info("net: connection closed on purpose; reconnecting in " .. RECONNECT_FRAMES .. " frames")
  Native.FrameTick.New(RECONNECT_FRAMES, function() socket:Connect() end)
end

local function onMessage(seq, id, body)
  local msg = proto.decode(id, body)
  if not msg then
    log.error("net: unknown message id " .. id)
    return
  end
  if id == proto.LOGIN_ACK then
    log.info("net: logged in as player " .. msg.player_id .. " (server holds uplinks up to " .. msg.last_uplink .. ")")
    if M.connections == 1 then
      -- A new session numbers on from what the server already holds of this account.
      nextUl = msg.last_uplink
      firstUl = nextUl + 1
      for i = 1, 3 do echo("hello " .. i) end
      heartbeat()
      heartbeatTimer()
    else
      local last = socket:ReconnectionRevise(msg.last_uplink)
      log.info("net: kept messages renumbered after " .. msg.last_uplink .. " up to " .. last .. " and sent again")
      nextUl = last
    end
    socket:IsSuspendSend(false)
  elseif id == proto.CONFIRM then
    socket:ProtoClean(msg.highest_uplink)
    M.confirmed = msg.highest_uplink - firstUl + 1
    log.info("net: server confirmed up to #" .. msg.highest_uplink .. "; dropped from the send list (ProtoClean)")
    if msg.highest_uplink == firstUl + 2 and not reconnected then
      dropAndReconnect()
    elseif reconnected and msg.highest_uplink >= nextUl and not settled then
      settled = true
      log.info("net: every numbered message confirmed after the reconnection")
      checkDone()
    end
  elseif id == proto.ECHO_ACK then
    M.echoes = M.echoes + 1
    log.info("net: echo answer '" .. msg.payload .. "' (downlink #" .. seq .. ")")
  elseif id == proto.HEARTBEAT_ACK then
    M.heartbeats = M.heartbeats + 1
    log.info("net: heartbeat answered, server time " .. msg.server_time)
    checkDone()
  elseif id == proto.PUSH then
    M.pushes[#M.pushes + 1] = msg.text
    log.info("net: server push '" .. msg.text .. "'")
  end
end

local function onEvent(code)
  if code == 0 then
    login()
  elseif code == 1 then
    M.failed = "connection attempt failed"
    log.error("net: " .. M.failed .. " (" .. Native.ServerConfig.Ip .. ":" .. Native.ServerConfig.Port .. ")")
  else
    if not M.done then log.info("net: connection lost") end
  end
end

function M.start()
  -- The game server's address comes with the server configuration.
  local ok, config = pcall(json.decode, Native.ServerConfig.ServerConfigParams)
  if ok and type(config) == "table" and config.GameIp and tonumber(config.GamePort) then
    Native.ServerConfig.ChangeServerInfo(config.GameIp, tonumber(config.GamePort))
  end
  log.info("net: game server " .. Native.ServerConfig.Ip .. ":" .. Native.ServerConfig.Port)
  socket = Native.ClientSocket.GetInstance()
  socket:LuaDispatchEvent(onMessage, onEvent)
  socket:Connect()
end

function M.stop()
  if socket then socket:Closed() end
end

function M.state()
  if M.failed then return "failed: " .. M.failed end
  local text = "connections " .. M.connections .. ", " .. M.confirmed .. " numbered messages confirmed, " ..
               M.echoes .. " echoes and " .. M.heartbeats .. " heartbeats answered"
  if M.done then text = text .. ", reconnection carried the unconfirmed ones over" end
  return text
end

return M
