local s = 0
for i = 0, 20000000 - 1 do s = s + i * 0.5 - i / 3 end
return s
