-- One readable line per step of the demo, on the player's terminal; the player keeps what the
-- scripts print in its --log file too.
local M = {}

function M.info(text)
  print("[demo] " .. text)
end

function M.error(text)
  Native.L.LogError("[demo] " .. text)
end

return M
