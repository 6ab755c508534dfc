-- Entry module of the demo game: the host requires it and calls the functions below.
local VERSION = 1000009
local game = require("demo/game")

-- Lines the player adds to its closing summary.
PlayerSummary = { scripts = "resource version " .. VERSION }

function LaunchStart() game.start(VERSION) end
function LaunchUpdate() game.update() end
function LaunchLateUpdate() end
function LaunchCommand(command, value) game.command(command, value) end
