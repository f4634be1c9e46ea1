local list = {}
for k = 1, 1000 do list[k] = { x = 0 } end
for i = 0, 5000 - 1 do
  for k = #list, 1, -1 do local o = list[k]; o.x = o.x + 1 end
end
return list[1].x
