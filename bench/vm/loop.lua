-- Numeric loop on locals, the twin of loop.game: the same while loop, with
-- the comparison and the increment spelled out as the bytecode has them.
local function work()
  local sum = 0
  local i = 0
  while i < 100000 do
    sum = sum + i * 2
    i = i + 1
  end
  return sum
end

return work
