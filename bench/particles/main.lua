-- The reference side of bench_particles: one ParticleSystem of N live
-- particles stepped and drawn into a 640x480 canvas each frame, one pixel
-- read back so that the frame's drawing is finished. The particles are
-- those of the benchmark's own system: a 64x64 white disk drawn at 0.03 to
-- 0.08 of its size (2 to 5 pixels), all emitted at once over the lower half
-- of the target, moving 1 to 4 pixels a frame within 30 degrees of straight
-- up, pulled down by gravity, orange fading towards blue, and living longer
-- than the run.
-- Prints "particles N: live L step_ms S ms_per_frame M cpu_ms C", M and S
-- the fastest round's means, C the processor time of all the process's
-- threads (the rasteriser's included) per frame in its least round.
-- Count, frames per round and rounds come from the environment.

-- The benchmark's disk: opaque inside, its edge fading over one pixel.
local function diskImage()
  local side = 64
  local data = love.image.newImageData(side, side)
  data:mapPixel(function(x, y)
    local dx, dy = (x + 0.5) / side * 2 - 1, (y + 0.5) / side * 2 - 1
    local d = math.sqrt(dx * dx + dy * dy)
    local a = math.max(0, math.min(1, (1 - d) * side / 2))
    return 1, 1, 1, a
  end)
  return love.graphics.newImage(data)
end

function love.run()
  return function()
    local count = tonumber(os.getenv("PARTICLES_COUNT") or "100000")
    local frames = tonumber(os.getenv("PARTICLES_FRAMES") or "100")
    local rounds = tonumber(os.getenv("PARTICLES_ROUNDS") or "1")
    local perFrame = 1 / 60
    local canvas = love.graphics.newCanvas(640, 480)
    local system = love.graphics.newParticleSystem(diskImage(), count)
    system:setEmissionRate(0)
    system:setParticleLifetime(1e9)
    system:setPosition(320, 360)
    system:setEmissionArea("uniform", 320, 120)
    -- Speeds and gravity per second at 60 frames a second.
    system:setSpeed(1 / perFrame, 4 / perFrame)
    system:setDirection(-math.pi / 2)
    system:setSpread(math.pi / 3)
    system:setLinearAcceleration(0, 0.05 / (perFrame * perFrame))
    system:setSizes(0.03, 0.08)
    system:setSizeVariation(1)
    system:setColors(1, 0.5, 0, 1, 0, 0.25, 1, 0.2)
    local stepTime = 0
    local function drawFrame()
      local t0 = love.timer.getTime()
      system:update(perFrame)
      stepTime = stepTime + love.timer.getTime() - t0
      love.graphics.setCanvas(canvas)
      love.graphics.clear(0, 0, 0, 1)
      love.graphics.draw(system)
      love.graphics.setCanvas()
      canvas:newImageData(1, 1, 320, 240, 1, 1)
    end
    local live = 0
    local best, bestStep, bestWork = math.huge, math.huge, math.huge
    -- Every round starts from a new burst, as the benchmark's does (the
    -- particles rise and then fall out of the target), after one frame
    -- untimed.
    for _ = 1, rounds do
      system:reset()
      system:emit(count)
      live = system:getCount()
      drawFrame()
      stepTime = 0
      local start, startWork = love.timer.getTime(), os.clock()
      for _ = 1, frames do drawFrame() end
      best = math.min(best, (love.timer.getTime() - start) / frames)
      bestStep = math.min(bestStep, stepTime / frames)
      bestWork = math.min(bestWork, (os.clock() - startWork) / frames)
    end
    print(string.format("particles %d: live %d step_ms %.4f ms_per_frame %.4f cpu_ms %.4f", count, live,
                        bestStep * 1000, best * 1000, bestWork * 1000))
    io.stdout:flush()
    return 0
  end
end
