-- Maths built-ins in a loop, the twin of maths.game: each iteration adds
-- sin, sqrt, power, floor, round (halves to even), clamp, lerp and
-- point_distance of the counter to a running sum, in the same order. The
-- distance uses offsets below 4000 so that its single-precision form in
-- the game is exact and both sums agree to the bit.
local sin, sqrt, floor, min, max = math.sin, math.sqrt, math.floor, math.min, math.max

local function round(x)
  local f = floor(x)
  local d = x - f
  if d > 0.5 or (d == 0.5 and f % 2 == 1) then return f + 1 end
  return f
end

local function clamp(x, lo, hi) return min(max(x, lo), hi) end

local function lerp(a, b, t) return a + (b - a) * t end

local function point_distance(x1, y1, x2, y2)
  local dx, dy = x2 - x1, y2 - y1
  return sqrt(dx * dx + dy * dy)
end

local function work()
  local sum = 0
  local i = 0
  while i < 20000 do
    local k = i % 800
    sum = sum + sin(i) + sqrt(i) + i ^ 0.5 + floor(i / 3) + round(i * 0.25)
        + clamp(i, 100, 5000) + lerp(0, 10, i / 20000) + point_distance(0, 0, k * 3, k * 4)
    i = i + 1
  end
  return sum
end

return work
