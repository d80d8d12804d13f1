-- Times one workload for vm_bench: lua5.4 run.lua WORKLOAD.lua [SECONDS]
-- The workload file returns its work function. Prints the CPU seconds per
-- run (os.clock, averaged over as many runs as fit in SECONDS, 0.5 when not
-- given) and the value one run returns, which vm_bench checks.
local path, budget = arg[1], tonumber(arg[2] or "0.5")
local work = dofile(path)
local result = work() -- also warms up
local runs, start = 0, os.clock()
repeat
  work()
  runs = runs + 1
until os.clock() - start >= budget
print(string.format("%.9e %.17g", (os.clock() - start) / runs, result))
