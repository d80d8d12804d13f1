-- The twin of concat.game: s = s .. "x" .. i for i below 1000. The result is
-- the string's length, which the game's string result is checked against.
local function work()
  local s = ""
  for i = 0, 999 do
    s = s .. "x" .. i
  end
  return #s
end

return work
