-- Times one workload for the benchmarks: lua5.4 run.lua WORKLOAD.lua [SECONDS]
-- The workload file returns its work function. Runs it in batches of at
-- least 10 ms for about SECONDS (0.5 when not given) and prints the CPU
-- seconds per run of the fastest batch (os.clock), so that a batch slowed
-- by a busy neighbour on a shared machine does not count, and the value one
-- run returns, which the benchmark checks.
local path, budget = arg[1], tonumber(arg[2] or "0.5")
local work = dofile(path)
local result = work() -- also warms up
local best, start = math.huge, os.clock()
repeat
  local runs, batch = 0, os.clock()
  repeat
    work()
    runs = runs + 1
  until os.clock() - batch >= 0.01
  best = math.min(best, (os.clock() - batch) / runs)
until os.clock() - start >= budget
print(string.format("%.9e %.17g", best, result))
