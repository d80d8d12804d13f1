-- The reference side of bench_physics: the benchmark's pile built with
-- love.physics and stepped as the benchmark steps its world: one step of
-- 1/60 s a frame with 10 velocity and 10 position iterations, gravity 10
-- metres per second squared down, 10 pixels a metre. A static ground 800 x
-- 20 pixels at y 780; COUNT boxes of 16 x 16 pixels (density 1, friction
-- 0.2, restitution 0) in rows of 40, 18 pixels apart, from (40, 760) up.
-- Prints "physics N: ms_per_frame M contacts C", M the fastest round's mean
-- over FRAMES frames from the start of a new pile, C the world's contacts
-- at the end.

function love.run()
  return function()
    local count = tonumber(os.getenv("PHYSICS_COUNT") or "2000")
    local frames = tonumber(os.getenv("PHYSICS_FRAMES") or "300")
    local rounds = tonumber(os.getenv("PHYSICS_ROUNDS") or "1")
    love.physics.setMeter(10)
    local best, contacts = math.huge, 0
    for _ = 1, rounds do
      local world = love.physics.newWorld(0, 100, true)
      local ground = love.physics.newBody(world, 0, 780, "static")
      love.physics.newFixture(ground, love.physics.newPolygonShape(0, 0, 800, 0, 800, 20, 0, 20), 0)
      local shape = love.physics.newPolygonShape(0, 0, 16, 0, 16, 16, 0, 16)
      for i = 0, count - 1 do
        local column, row = i % 40, math.floor(i / 40)
        local body = love.physics.newBody(world, 40 + column * 18, 760 - row * 18, "dynamic")
        local fixture = love.physics.newFixture(body, shape, 1)
        fixture:setFriction(0.2)
      end
      local start = love.timer.getTime()
      for _ = 1, frames do world:update(1 / 60, 10, 10) end
      best = math.min(best, (love.timer.getTime() - start) / frames)
      contacts = world:getContactCount()
      world:destroy()
    end
    print(string.format("physics %d: ms_per_frame %.4f contacts %d", count, best * 1000, contacts))
    io.stdout:flush()
    return 0
  end
end
