-- The reference side of bench_startup: a game whose images are the same
-- files as the pages of the game it is measured against (pages/*.png beside
-- this file). It loads every image, draws one sprite-sized piece of the
-- first, presents the frame and prints "first frame presented"; the
-- benchmark times the line's arrival from the moment it started the
-- process.

function love.run()
  return function()
    local names = love.filesystem.getDirectoryItems("pages")
    table.sort(names)
    local images = {}
    for _, name in ipairs(names) do
      images[#images + 1] = love.graphics.newImage("pages/" .. name)
    end
    love.graphics.clear(0, 0, 0, 1)
    if images[1] then
      local w, h = images[1]:getDimensions()
      local quad = love.graphics.newQuad(0, 0, math.min(w, 16), math.min(h, 16), w, h)
      love.graphics.draw(images[1], quad, 32, 32)
    end
    love.graphics.present()
    print(string.format("first frame presented (%d images)", #images))
    io.stdout:flush()
    return 0
  end
end
