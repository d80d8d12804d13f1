-- Recursive calls, the twin of fib.game: fib(20).
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function work()
  return fib(20)
end

return work
