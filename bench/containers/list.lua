-- The twin of list.game: 999 - i appended for i below 1000, sorted
-- ascending, then the last value plus the length (1999).
local function work()
  local t = {}
  for i = 0, 999 do
    t[#t + 1] = 999 - i
  end
  table.sort(t)
  return t[#t] + #t
end

return work
