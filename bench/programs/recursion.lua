-- depth(n) = n through n nested calls; the driver sets DEPTH and REPEAT
local function depth(n) if n <= 0 then return 0 end return depth(n - 1) + 1 end
local r
for _ = 1, REPEAT do r = depth(DEPTH) end
return r
