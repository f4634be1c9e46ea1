local a = {}
for i = 0, 1000000 - 1 do a[i + 1] = i end
local s = 0
for i = 1, 1000000 do s = s + a[i] end
return s
