-- The reference side of bench_scale's instance and tile workloads, each at
-- every count of SCALE_COUNTS, into a 640x480 canvas with one pixel read
-- back a frame (so the rasteriser has finished it):
--
--   instances  N tables {x, y, hs, vs} on a grid of 24-pixel spacing, 200 a
--              row; a frame checks each one's next place against its
--              neighbours through a spatial hash of 32-pixel cells (turning
--              back on a hit), moves it, and draws all N 8x8 sprites through
--              a SpriteBatch refilled every frame
--   tiles      N 32x32 tiles of a four-tile image in one static SpriteBatch,
--              drawn through a 640x480 view that moves every frame
--
-- SCALE_WORK names the workload. Prints "scale_WORK N: ms_per_frame M", M
-- the fastest round's mean; a round runs frames for SCALE_ROUND_SECONDS
-- (at least three), SCALE_ROUNDS rounds.

local function numbers(text)
  local list = {}
  for s in string.gmatch(text, "%d+") do list[#list + 1] = tonumber(s) end
  return list
end

-- Fastest mean frame time over the rounds, after two frames untimed.
local function timeFrames(drawFrame, rounds, roundSeconds)
  drawFrame()
  drawFrame()
  local best = math.huge
  for _ = 1, rounds do
    local start, frames = love.timer.getTime(), 0
    repeat
      drawFrame()
      frames = frames + 1
    until frames >= 3 and love.timer.getTime() - start >= roundSeconds
    best = math.min(best, (love.timer.getTime() - start) / frames)
  end
  return best
end

local function solidImage(w, h, colourOf)
  local data = love.image.newImageData(w, h)
  data:mapPixel(function(x, y) return colourOf(x, y) end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  return image
end

local kCell = 32

local function instancesFrame(count, canvas)
  local image = solidImage(8, 8, function() return 1, 0.5, 0.25, 1 end)
  local batch = love.graphics.newSpriteBatch(image, count, "stream")
  local grid = {}
  local list = {}
  local function cellKey(x, y) return math.floor(x / kCell) + math.floor(y / kCell) * 65536 end
  local function enter(inst)
    local key = cellKey(inst.x, inst.y)
    local cell = grid[key]
    if not cell then
      cell = {}
      grid[key] = cell
    end
    cell[#cell + 1] = inst
    inst.key, inst.slot = key, #cell
  end
  local function leave(inst)
    local cell = grid[inst.key]
    local last = cell[#cell]
    cell[inst.slot] = last
    last.slot = inst.slot
    cell[#cell] = nil
  end
  for i = 0, count - 1 do
    local inst = {x = (i % 200) * 24, y = math.floor(i / 200) * 24, hs = 0.5, vs = 0.25, counter = 0}
    list[#list + 1] = inst
    enter(inst)
  end
  -- Whether an 8x8 box at (x, y) meets another instance's; boxes are smaller
  -- than a cell, so the cells around the box's own hold every candidate.
  local function meeting(self, x, y)
    local cx, cy = math.floor(x / kCell), math.floor(y / kCell)
    for gy = cy - 1, cy + 1 do
      for gx = cx - 1, cx + 1 do
        local cell = grid[gx + gy * 65536]
        if cell then
          for k = 1, #cell do
            local o = cell[k]
            if o ~= self and x < o.x + 8 and o.x < x + 8 and y < o.y + 8 and o.y < y + 8 then return true end
          end
        end
      end
    end
    return false
  end
  return function()
    for i = 1, #list do
      local inst = list[i]
      if meeting(inst, inst.x + inst.hs, inst.y + inst.vs) then inst.hs = -inst.hs end
      inst.counter = inst.counter + 1
    end
    batch:clear()
    for i = 1, #list do
      local inst = list[i]
      inst.x, inst.y = inst.x + inst.hs, inst.y + inst.vs
      if cellKey(inst.x, inst.y) ~= inst.key then
        leave(inst)
        enter(inst)
      end
      batch:add(inst.x, inst.y)
    end
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.draw(batch)
    love.graphics.setCanvas()
    canvas:newImageData(1, 1, 4, 4, 1, 1)
  end
end

-- Tilemap sizes for the counts bench_scale uses (8:5, as its rooms).
local kTileGrids = {[1000] = {40, 25}, [10000] = {125, 80}, [100000] = {400, 250}}

local function tilesFrame(count, canvas)
  local grid = kTileGrids[count]
  local w, h = grid[1], grid[2]
  local colours = {{0, 0, 0}, {0.8, 0.2, 0.2}, {0.2, 0.8, 0.2}, {0.2, 0.2, 0.8}}
  local image = solidImage(128, 32, function(x)
    local c = colours[math.floor(x / 32) + 1]
    return c[1], c[2], c[3], 1
  end)
  local quads = {}
  for t = 0, 3 do quads[t] = love.graphics.newQuad(t * 32, 0, 32, 32, 128, 32) end
  local batch = love.graphics.newSpriteBatch(image, count, "static")
  for y = 0, h - 1 do
    for x = 0, w - 1 do batch:add(quads[(x * 7 + y * 3) % 3 + 1], x * 32, y * 32) end
  end
  local frame = 0
  local rangeX, rangeY = w * 32 - 640, h * 32 - 480
  return function()
    frame = frame + 1
    local vx, vy = (frame * 4) % rangeX, (frame * 3) % rangeY
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.push()
    love.graphics.translate(-vx, -vy)
    love.graphics.draw(batch)
    love.graphics.pop()
    love.graphics.setCanvas()
    canvas:newImageData(1, 1, 320, 240, 1, 1)
  end
end

function love.run()
  return function()
    local work = os.getenv("SCALE_WORK") or "instances"
    local counts = numbers(os.getenv("SCALE_COUNTS") or "1000 10000 100000")
    local rounds = tonumber(os.getenv("SCALE_ROUNDS") or "3")
    local roundSeconds = tonumber(os.getenv("SCALE_ROUND_SECONDS") or "0.15")
    local canvas = love.graphics.newCanvas(640, 480)
    local make = work == "tiles" and tilesFrame or instancesFrame
    for _, count in ipairs(counts) do
      local best = timeFrames(make(count, canvas), rounds, roundSeconds)
      print(string.format("scale_%s %d: ms_per_frame %.4f", work, count, best * 1000))
      io.stdout:flush()
      collectgarbage()
    end
    return 0
  end
end
