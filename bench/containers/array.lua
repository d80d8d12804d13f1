-- The twin of array.game: t[#t + 1] = i for i below 1000, then the sum.
local function work()
  local t = {}
  for i = 0, 999 do
    t[#t + 1] = i
  end
  local sum = 0
  for i = 1, #t do
    sum = sum + t[i]
  end
  return sum
end

return work
