-- The twin of bigmap.game: t[i] = i for i below 20,000, then the sum of t[i].
local function work()
  local t = {}
  for i = 0, 19999 do
    t[i] = i
  end
  local sum = 0
  for i = 0, 19999 do
    sum = sum + t[i]
  end
  return sum
end

return work
