local s = ""
for i = 0, 30000 - 1 do s = s .. "ab" end
return #s
