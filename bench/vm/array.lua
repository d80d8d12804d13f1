-- Array fill and read, the twin of array.game: a[i] = i for i below 1000
-- (Lua tables count from 1), then the sum of the elements.
local function work()
  local a = {}
  local i = 0
  while i < 1000 do
    a[i + 1] = i
    i = i + 1
  end
  local sum = 0
  i = 0
  while i < 1000 do
    sum = sum + a[i + 1]
    i = i + 1
  end
  return sum
end

return work
