-- The game protocol (demo/proto/game.proto): its descriptor set comes in the config script
-- bundle, so it is registered while the bundles are still loaded (during require).
local pb = require("protobuf.c")

local M = {
  LOGIN_REQ = 1, LOGIN_ACK = 2, ECHO_REQ = 3, ECHO_ACK = 4,
  HEARTBEAT_REQ = 5, HEARTBEAT_ACK = 6, CONFIRM = 7, PUSH = 8,
}

local descriptor = Native.GameUtils.ReadAllBytesByBundle("Config/game")
assert(descriptor, "the config bundle has no Config/game descriptor set")
pb.register(descriptor)

local names = {
  [M.LOGIN_REQ] = "demo.LoginReq", [M.LOGIN_ACK] = "demo.LoginAck",
  [M.ECHO_REQ] = "demo.EchoReq", [M.ECHO_ACK] = "demo.EchoAck",
  [M.HEARTBEAT_REQ] = "demo.Heartbeat", [M.HEARTBEAT_ACK] = "demo.HeartbeatAck",
  [M.CONFIRM] = "demo.Confirm", [M.PUSH] = "demo.Push",
}

function M.encode(id, message) return pb.encode(names[id], message) end
function M.decode(id, body)
  local name = names[id]
  if not name then return nil end
  return pb.decode(name, body)
end

return M
