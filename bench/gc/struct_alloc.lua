-- The Lua side of gc_struct_alloc: pairs of tables of four numbers that
-- refer to each other, dropped at once and left to Lua's own collector.
-- Fields are added one by one, as the runtime's structs get theirs.
local pairs_per_run = 1000
return function()
  local made = 0
  for _ = 1, pairs_per_run do
    local a, b = {}, {}
    a.x = 0; a.y = 1; a.z = 2; a.w = 3
    b.x = 0; b.y = 1; b.z = 2; b.w = 3
    a.other = b
    b.other = a
    made = made + 2
  end
  return made
end
