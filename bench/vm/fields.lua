-- Variable access on an object, the twin of fields.game: a point held in a
-- table moved 10000 times by its velocity.
local function work()
  local o = {px = 0, py = 0, vx = 1, vy = 2}
  local i = 0
  while i < 10000 do
    o.px = o.px + o.vx
    o.py = o.py + o.vy
    i = i + 1
  end
  return o.px + o.py
end

return work
