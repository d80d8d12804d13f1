-- Runs one workload untimed for instruction counts: lua5.4 count.lua
-- WORKLOAD.lua N. The work function runs once to warm up, then N times;
-- bench/callgrind.sh counts two such runs and takes their difference, so
-- that start-up and loading are not counted.
local path, runs = arg[1], tonumber(arg[2] or "1")
local work = dofile(path)
work()
for _ = 1, runs do work() end
