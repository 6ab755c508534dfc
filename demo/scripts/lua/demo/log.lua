-- One readable line per step of the demo, in the engine's log (build setting IsLog) and on the
-- player's terminal.
local M = {}

function M.info(text)
  local line = "[demo] " .. text
  Native.L.Log(line)
  print(line)
end

function M.error(text)
  Native.L.LogError("[demo] " .. text)
end

return M
