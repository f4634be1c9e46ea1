-- The twin of sum.txt; prints the sum as the runner prints a real.
local function text(d) return d == math.floor(d) and string.format("%d", d) or string.format("%.2f", d) end
local s = 0.0
for i = 0, 50000000 - 1 do s = s + i * 0.5 end
print(text(s))
