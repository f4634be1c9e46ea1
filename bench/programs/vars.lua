local self = { x = 0 }
G = 0
for i = 0, 5000000 - 1 do
  self.x = self.x + 1
  G = G + self.x
end
return G
