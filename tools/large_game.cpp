/*
 * Builds the text of a synthetic game whose size is set by a shape: extra strings, scripts,
 * objects with events, rooms, then the global initialisation. Scripts and events share one body of
 * statements, with names picked from the unit's number by remainders, so the same shape gives the
 * same text. The body is skipped while global.on is false, and the initialisation clears that
 * variable before it calls a script. LargeGame_Text and LargeGame_Units must cap the events alike,
 * or the printed number of units would not fit the text.
 */
#include "large_game.h"

#include <algorithm>

namespace {

// Indexed by event kind; kEventKinds must equal the number of names, as it is what keeps the index
// inside the table.
const char* const kEventNames[] = {"create", "destroy",  "step",     "begin_step", "end_step",
                                   "draw",   "alarm 0", "alarm 1", "alarm 2",    "alarm 3"};
constexpr int32_t kEventKinds = 10;

// The statements shared by scripts and events, behind the global.on guard.
void AppendBody(std::string& text, const SLargeGameShape& shape, int32_t unit, const char* tag) {
  const std::string n = std::to_string(unit);
  // The lower bound of 1 avoids a remainder by zero when the shape has no globals. With 100
  // globals, unit 99 updates g99 and stores its sum in g0.
  const std::string g = std::to_string(unit % std::max(shape.globals, 1));
  const std::string g2 = std::to_string((unit + 1) % std::max(shape.globals, 1));
  const std::string a = std::to_string(unit % std::max(shape.instanceNames, 1));
  // The old layouts carry no locals table: those games keep the values on the instance.
  const std::string t = shape.formatLevel > 14 ? "local.t" : "self.t";
  const std::string u = shape.formatLevel > 14 ? "local.u" : "self.u";
  // Unit 3 among 10 scripts calls script (3 * 7 + 1) % 10 = 2.
  const std::string callee = std::to_string(shape.scripts > 0 ? (unit * 7 + 1) % shape.scripts : 0);
  text += "  push.v global.on\n  conv.v.b\n  bf done\n";
  text += "  push.v global.g" + g + "\n  push.e 1\n  add.i.v\n  pop.v.v global.g" + g + "\n";
  text += "  push.v self.a" + a + "\n  push.e 2\n  mul.i.v\n  pop.v.v " + t + "\n";
  // Scripts and events both number their units from 0, so the tag keeps their strings apart, as in
  // "s5" and "e5".
  text += "  push.s \"" + std::string(tag) + n + "\"\n  pop.v.s self.b" + a + "\n";
  if (shape.scripts > 0) text += "  call.i s" + callee + " 0\n  pop.v.v " + u + "\n";
  else text += "  push.e 3\n  pop.v.i " + u + "\n";
  text += "  push.v " + t + "\n  push.v " + u + "\n  add.v.v\n  pop.v.v global.g" + g2 + "\n";
  text += "done:\n";
}

}  // namespace

int32_t LargeGame_Units(const SLargeGameShape& shape) {
  // Events beyond ten per object are not generated: 2 objects and 50 events give 20.
  int32_t events = shape.objects > 0 ? std::min(shape.events, shape.objects * kEventKinds) : 0;
  return shape.scripts + events + 1;
}

std::string LargeGame_Text(const SLargeGameShape& shape) {
  std::string text;
  // Only an estimate to limit reallocation; the text may outgrow it.
  text.reserve(size_t(shape.scripts + shape.events) * 420 + size_t(shape.strings) * (shape.stringLength + 12));
  text += "format " + std::to_string(shape.formatLevel) + "\nproject \"Large\"\n";
  // The extra texts: distinct, of the given length.
  for (int32_t i = 0; i < shape.strings; ++i) {
    std::string s = "x";
    s += std::to_string(i);
    s += '_';
    // Text 7 at length 5 is "x7_hh". A prefix already longer than the wanted length is kept whole,
    // since cutting it could make two texts equal.
    if (int32_t(s.size()) < shape.stringLength) s.append(size_t(shape.stringLength) - s.size(), 'a' + char(i % 26));
    text += "string \"";
    text += s;
    text += "\"\n";
  }
  for (int32_t i = 0; i < shape.scripts; ++i) {
    text += "script s" + std::to_string(i) + "\n";
    AppendBody(text, shape, i, "s");
    // These statements follow the body's done label, so the script returns its index even when the
    // guard skips the body.
    text += "  push.i " + std::to_string(i) + "\n  conv.i.v\n  ret.v\nend\n";
  }
  if (shape.objects > 0) {
    int32_t events = std::min(shape.events, shape.objects * kEventKinds);
    for (int32_t o = 0; o < shape.objects; ++o) {
      text += "object o" + std::to_string(o) + "\n";
      // Event e goes to object e % objects as kind e / objects.
      for (int32_t e = o; e < events; e += shape.objects) {
        text += "  event " + std::string(kEventNames[e / shape.objects]) + "\n";
        AppendBody(text, shape, e, "e");
        text += "  end\n";
      }
      text += "end\n";
    }
  }
  for (int32_t r = 0; r < shape.rooms; ++r) {
    text += "room r" + std::to_string(r) + "\n";
    for (int32_t i = 0; shape.objects > 0 && i < shape.instancesPerRoom; ++i) {
      // The turn carries on from room to room: with 5 instances a room and 3 objects, room 1
      // starts at object 5 % 3 = 2. Positions fill rows of 64, 10 apart, so instance 70 is at 60,
      // 10.
      int32_t object = (r * shape.instancesPerRoom + i) % shape.objects;
      text += "  instance o" + std::to_string(object) + " " + std::to_string(i % 64 * 10) + " " +
              std::to_string(i / 64 * 10) + "\n";
    }
    text += "end\n";
  }
  text += "global_init\n  push.e 0\n  pop.v.i global.on\n";
  for (int32_t g = 0; g < shape.globals; ++g) text += "  push.e 0\n  pop.v.i global.g" + std::to_string(g) + "\n";
  if (shape.scripts > 0) {
    // The script's result stays on the stack as the one argument of show_debug_message, whose own
    // result popz then discards.
    text += "  call.i s" + std::to_string(shape.scripts - 1) + " 0\n  call.i show_debug_message 1\n  popz.v\n";
  } else {
    text += "  push.i " + std::to_string(LargeGame_Units(shape)) +
            "\n  conv.i.v\n  call.i show_debug_message 1\n  popz.v\n";
  }
  text += "end\n";
  return text;
}
