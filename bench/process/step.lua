-- The twin of step.txt: lua5.4 step.lua COUNT FRAMES.
local function text(d) return d == math.floor(d) and string.format("%d", d) or string.format("%.2f", d) end
local count, frames = tonumber(arg[1]), tonumber(arg[2])
local movers = {}
for i = 0, count - 1 do movers[i + 1] = {px = i % 640, py = i % 480, vx = 1.5, vy = -0.75, steps = 0} end
for _ = 1, frames do
  for k = 1, count do
    local m = movers[k]
    m.px = m.px + m.vx
    if m.px > 640 then m.px = m.px - 640 end
    if m.px < 0 then m.px = m.px + 640 end
    m.py = m.py + m.vy
    if m.py > 480 then m.py = m.py - 480 end
    if m.py < 0 then m.py = m.py + 480 end
    m.steps = m.steps + 1
  end
end
local sum = 0
for k = 1, count do local m = movers[k]; sum = sum + m.px + m.py + m.steps end
print(text(sum))
