-- The reference side of bench_sprites: N rotated 32x32 sprites of one
-- image drawn by LÖVE's automatic batching into a 640x480 canvas, one pixel
-- read back each frame so that the frame's drawing is finished. Prints
-- "sprites N: ms_per_frame M draws D cpu_ms C" per count, M the fastest
-- round's mean, C the processor time of all the process's threads (the
-- rasteriser's included) per frame in its least round.
-- Counts, frames per round and rounds come from the environment.
-- With SPRITES_PRECISION=ours (and LÖVE on OpenGL ES, where precision
-- qualifiers count) the sprites are drawn by a shader of the runtime's own
-- precision instead of LÖVE's default, and the lines read
-- "sprites_our_precision N: ...".

local function numbers(text)
  local list = {}
  for s in string.gmatch(text, "%d+") do list[#list + 1] = tonumber(s) end
  return list
end

-- The same texels as the benchmark's own sprite: a ring of colour around a
-- transparent corner, so that blending does work.
local function spriteImage()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    if x + y < 6 then return 0, 0, 0, 0 end
    return ((x * 8) % 256) / 255, ((y * 8) % 256) / 255, ((x * y) % 256) / 255, 1
  end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  return image
end

-- Positions and starting angles from the benchmark's generator, so that
-- both sides draw the same sprites.
local function layout(count)
  local xs, ys, as = {}, {}, {}
  local seed = 12345
  local function nextRandom()
    seed = (seed * 48271) % 2147483647
    return seed
  end
  for i = 1, count do
    xs[i] = nextRandom() % 640
    ys[i] = nextRandom() % 480
    as[i] = (nextRandom() % 360) * math.pi / 180
  end
  return xs, ys, as
end

-- The runtime's textured program: texture coordinates, vertex colour,
-- sampler and their product at high precision, the rest at medium
-- precision (LÖVE's default pixel shader samples at low precision and
-- carries the colour at medium).
local ourPrecisionVertex = [[
varying highp vec4 vColour;
vec4 position(mat4 clipSpaceFromLocal, vec4 localPosition)
{
  vColour = VertexColor * ConstantColor;
  return clipSpaceFromLocal * localPosition;
}
]]
local ourPrecisionPixel = [[
precision mediump float;
varying highp vec4 vColour;
uniform highp sampler2D highTex;
vec4 effect(vec4 colour, Image tex, vec2 texcoord, vec2 pixcoord)
{
  highp vec4 c = vColour * Texel(highTex, texcoord);
  return c;
}
]]

function love.run()
  return function()
    local counts = numbers(os.getenv("SPRITES_COUNTS") or "1000 10000 50000")
    local frames = tonumber(os.getenv("SPRITES_FRAMES") or "20")
    local rounds = tonumber(os.getenv("SPRITES_ROUNDS") or "5")
    local image = spriteImage()
    local canvas = love.graphics.newCanvas(640, 480)
    local label = "sprites"
    if os.getenv("SPRITES_PRECISION") == "ours" then
      local shader = love.graphics.newShader(ourPrecisionPixel, ourPrecisionVertex)
      shader:send("highTex", image)
      love.graphics.setShader(shader)
      label = "sprites_our_precision"
    end
    for _, count in ipairs(counts) do
      local xs, ys, as = layout(count)
      local frame = 0
      local draws = 0
      local callsBefore = love.graphics.getStats().drawcalls
      local function drawFrame()
        frame = frame + 1
        local turn = frame * 0.01
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        for i = 1, count do
          love.graphics.draw(image, xs[i], ys[i], as[i] + turn, 1, 1, 16, 16)
        end
        love.graphics.setCanvas()
        -- The counts run on until a present, which this loop never makes.
        local calls = love.graphics.getStats().drawcalls
        draws = calls - callsBefore
        callsBefore = calls
        canvas:newImageData(1, 1, 0, 0, 1, 1)
      end
      for _ = 1, 3 do drawFrame() end
      local best, bestWork = math.huge, math.huge
      for _ = 1, rounds do
        local start, startWork = love.timer.getTime(), os.clock()
        for _ = 1, frames do drawFrame() end
        best = math.min(best, (love.timer.getTime() - start) / frames)
        bestWork = math.min(bestWork, (os.clock() - startWork) / frames)
      end
      print(string.format("%s %d: ms_per_frame %.4f draws %d cpu_ms %.4f", label, count, best * 1000, draws,
                          bestWork * 1000))
      io.stdout:flush()
    end
    -- The same sprites at their starting angles, added once to a static
    -- SpriteBatch and drawn whole every frame. Prints "spritebatch N: ...".
    for _, count in ipairs(numbers(os.getenv("SPRITES_BATCH_COUNTS") or "")) do
      local xs, ys, as = layout(count)
      local batch = love.graphics.newSpriteBatch(image, count, "static")
      for i = 1, count do batch:add(xs[i], ys[i], as[i], 1, 1, 16, 16) end
      local draws = 0
      local callsBefore = love.graphics.getStats().drawcalls
      local function drawFrame()
        love.graphics.setCanvas(canvas)
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.draw(batch)
        love.graphics.setCanvas()
        local calls = love.graphics.getStats().drawcalls
        draws = calls - callsBefore
        callsBefore = calls
        canvas:newImageData(1, 1, 0, 0, 1, 1)
      end
      for _ = 1, 3 do drawFrame() end
      local best, bestWork = math.huge, math.huge
      for _ = 1, rounds do
        local start, startWork = love.timer.getTime(), os.clock()
        for _ = 1, frames do drawFrame() end
        best = math.min(best, (love.timer.getTime() - start) / frames)
        bestWork = math.min(bestWork, (os.clock() - startWork) / frames)
      end
      print(string.format("spritebatch %d: ms_per_frame %.4f draws %d cpu_ms %.4f", count, best * 1000, draws,
                          bestWork * 1000))
      io.stdout:flush()
    end
    return 0
  end
end
