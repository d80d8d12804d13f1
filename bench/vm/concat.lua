-- String concatenation, the twin of concat.game: s = s .. "x", 1000 times.
-- The result is its length, which is what the VM run is checked against.
local function work()
  local s = ""
  local i = 0
  while i < 1000 do
    s = s .. "x"
    i = i + 1
  end
  return #s
end

return work
