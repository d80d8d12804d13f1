-- The twin of char_at.game: the characters of "abcé" repeated 2500 times,
-- taken one at a time as strings, counting the "é"s. Lua has no character
-- index, so each character is found from the previous one (utf8.offset),
-- which is the cheapest way to take them in order.
local function work()
  local s = string.rep("abc\u{e9}", 2500)
  local n = utf8.len(s)
  local count, p = 0, 1
  for _ = 1, n do
    local q = utf8.offset(s, 2, p)
    if s:sub(p, q - 1) == "\u{e9}" then count = count + 1 end
    p = q
  end
  return count
end

return work
