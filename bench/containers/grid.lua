-- The twin of grid.game: a table of 1000 x 1000 ones (column x, row y at
-- x + y * 1000 + 1), then the sum of the cells within 500 of (500, 500).
local function work()
  local n = 1000
  local g = {}
  for i = 1, n * n do
    g[i] = 1
  end
  local sum = 0
  local r2 = 500 * 500
  for x = 0, n - 1 do
    local dx = x - 500
    for y = 0, n - 1 do
      local dy = y - 500
      if dx * dx + dy * dy <= r2 then
        sum = sum + g[x + y * n + 1]
      end
    end
  end
  return sum
end

return work
