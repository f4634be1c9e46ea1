/*
 * Turns a text script into a list of input events, each tied to an update number, and replays them
 * as the run advances. InputScript_Load reads the file, has InputScript_Parse build the list, and
 * only on success installs the list with Feed as the input source. Feed is then called with the
 * number of the current update and walks the list with one shared cursor, so events must lie in
 * rising update order; the parser ensures this by refusing a step that goes back. Keys, buttons
 * and wheels go to the input queues, finger events to the touch screen, answers to the dialogs.
 */
#include "platform/input_script.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/dialogs.h"
#include "platform/gl_view_touches.h"
#include "platform/io_input.h"
#include "platform/window_events.h"

namespace {

// Window pixels a position may lie off the origin: far beyond any screen,
// and small enough that differences of positions stay exact.
constexpr int64_t kMaxOffset = 1000000;

// Allocated once and never deleted, so the list outlives the destruction of statics at exit.
std::vector<SInputScriptEvent>& Script() {
  static auto* events = new std::vector<SInputScriptEvent>();
  return *events;
}
// Index of the first event not fed yet. It only moves forward, until a newly loaded script sets it
// back to 0.
size_t NextEvent = 0;

// Base 0 accepts decimal, hexadecimal and octal: "0x20" reads as 32 and "010" as 8. The whole
// token must be a number within low and high; value is written only on success.
bool ReadInteger(const std::string& token, int64_t low, int64_t high, int64_t& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(token.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// Feeds the events of this update, in file order. Moves, touches and lifts
// go through the touch screen as the window's fingers do; a step that
// touched or lifted scans the touches again, so the step sees them at once.
void Feed(int64_t update) {
  // Events of updates already gone by are skipped, not fed late.
  std::vector<SInputScriptEvent>& events = Script();
  while (NextEvent < events.size() && events[NextEvent].update < update) ++NextEvent;
  // Gathered over the whole batch, so that the rescan and the delivery run at most once per
  // update, after its last event.
  bool moved = false, touched = false;
  for (; NextEvent < events.size() && events[NextEvent].update == update; ++NextEvent) {
    const SInputScriptEvent& e = events[NextEvent];
    moved = moved || e.kind == SInputScriptEvent::Move;
    touched = touched || e.kind == SInputScriptEvent::Touch || e.kind == SInputScriptEvent::Lift;
    switch (e.kind) {
      // The source variant queues the code as written; IO_QueueKeyEvent would translate it,
      // turning 4 into 8.
      case SInputScriptEvent::KeyDown: IO_QueueSourceKeyEvent(0, e.code); break;
      case SInputScriptEvent::KeyUp: IO_QueueSourceKeyEvent(1, e.code); break;
      case SInputScriptEvent::ButtonDown: IO_QueueButtonEvent(0, e.code, e.device); break;
      case SInputScriptEvent::ButtonUp: IO_QueueButtonEvent(1, e.code, e.device); break;
      case SInputScriptEvent::WheelUp: IO_QueueWheel(e.device, true); break;
      case SInputScriptEvent::WheelDown: IO_QueueWheel(e.device, false); break;
      case SInputScriptEvent::Move: GLView_FileMove(e.device, e.x, e.y); break;
      // The position comes from the raw arrays, not from the event: the parser puts a Move of the
      // same device right before each Touch. It has also checked that the device is a valid index.
      case SInputScriptEvent::Touch: GLView_FileTouch(e.device, GLView_RawX[e.device], GLView_RawY[e.device]); break;
      case SInputScriptEvent::Lift: GLView_FileLift(e.device); break;
      case SInputScriptEvent::Answer: Host_QueueAnswer(e.code != 0); break;
    }
  }
  if (touched) GLView_RescanTouches();
  if (moved || touched) WindowEvents_DeliverDevices();
}

}  // namespace

// Events are appended as they are read, so after a failure the caller's list still holds those of
// the lines before the bad one.
bool InputScript_Parse(const std::string& text, const std::string& name, std::vector<SInputScriptEvent>& events,
                       std::string& error) {
  std::istringstream lines(text);
  std::string line;
  // Statements ahead of the first frame line belong to step 1.
  int64_t frame = 1;
  int32_t number = 0;
  auto fail = [&](const std::string& message) {
    error = name + ":" + std::to_string(number) + ": " + message;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // A line left empty once its comment is cut is skipped, but it still counts in the line number
    // of messages.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string token; in >> token;) t.push_back(token);
    if (t.empty()) continue;
    const std::string& verb = t[0];
    int64_t a = 0, b = 0, c = 0, d = 0;
    SInputScriptEvent e;
    e.update = frame;
    // A missing token is no error and leaves the device at its default 0. A false result therefore
    // means that t[index] exists, and the caller may quote it.
    auto device = [&](size_t index, int32_t& out) {
      if (t.size() <= index) return true;
      if (!ReadInteger(t[index], 0, IO_DEVICE_COUNT - 1, a)) return false;
      out = int32_t(a);
      return true;
    };
    if (verb == "frame") {
      if (t.size() != 2) return fail("frame needs one step number (N or +N)");
      // After step 10, "+5" leads to step 15 and "+0" stays at 10, while a bare number must be at
      // least 1.
      const bool relative = t[1][0] == '+';
      if (!ReadInteger(relative ? t[1].substr(1) : t[1], relative ? 0 : 1, 1LL << 40, a))
        return fail("bad step number " + t[1]);
      const int64_t next = relative ? frame + a : a;
      if (next < frame) return fail("steps must not go back (" + t[1] + " after step " + std::to_string(frame) + ")");
      frame = next;
    } else if (verb == "key") {
      if (t.size() != 3) return fail("key needs down, up or tap and a key code");
      if (!ReadInteger(t[2], 0, 255, a)) return fail("bad key code " + t[2]);
      e.code = int32_t(a);
      // A tap passes both tests and adds a down and an up of the same step: that step sees the key
      // pressed and released, but not held.
      if (t[1] == "down" || t[1] == "tap") e.kind = SInputScriptEvent::KeyDown, events.push_back(e);
      if (t[1] == "up" || t[1] == "tap") e.kind = SInputScriptEvent::KeyUp, events.push_back(e);
      if (t[1] != "down" && t[1] != "up" && t[1] != "tap") return fail("key needs down, up or tap");
    } else if (verb == "button") {
      if (t.size() != 3 && t.size() != 4) return fail("button needs down, up or click, a button and a device");
      if (!ReadInteger(t[2], 1, 3, b)) return fail("bad button " + t[2] + " (1 left, 2 right, 3 middle)");
      e.code = int32_t(b);
      if (!device(3, e.device)) return fail("bad device " + t[3]);
      if (t[1] == "down" || t[1] == "click") e.kind = SInputScriptEvent::ButtonDown, events.push_back(e);
      if (t[1] == "up" || t[1] == "click") e.kind = SInputScriptEvent::ButtonUp, events.push_back(e);
      if (t[1] != "down" && t[1] != "up" && t[1] != "click") return fail("button needs down, up or click");
    } else if (verb == "wheel") {
      if (t.size() != 2 && t.size() != 3) return fail("wheel needs up or down and a device");
      if (t[1] != "up" && t[1] != "down") return fail("wheel needs up or down");
      if (!device(2, e.device)) return fail("bad device " + t[2]);
      e.kind = t[1] == "up" ? SInputScriptEvent::WheelUp : SInputScriptEvent::WheelDown;
      events.push_back(e);
    } else if (verb == "move" || verb == "touch" || verb == "lift") {
      const bool lift = verb == "lift";
      // Only lift may leave out the position.
      if (lift ? t.size() != 2 && t.size() != 4 : t.size() != 4) return fail(verb + " needs a device and x y");
      if (!ReadInteger(t[1], 0, IO_DEVICE_COUNT - 1, d)) return fail("bad device " + t[1]);
      e.device = int32_t(d);
      // "touch 0 100 50" becomes a Move to 100, 50 and then a Touch; "lift 0" becomes a Lift
      // alone.
      if (t.size() == 4) {
        if (!ReadInteger(t[2], -kMaxOffset, kMaxOffset, b) || !ReadInteger(t[3], -kMaxOffset, kMaxOffset, c))
          return fail("bad position " + t[2] + " " + t[3] + " (at most " + std::to_string(kMaxOffset) + " pixels off the origin)");
        e.kind = SInputScriptEvent::Move;
        e.x = int32_t(b), e.y = int32_t(c);
        events.push_back(e);
      }
      if (verb != "move") {
        e.kind = lift ? SInputScriptEvent::Lift : SInputScriptEvent::Touch;
        events.push_back(e);
      }
    } else if (verb == "answer") {
      if (t.size() != 2 || (t[1] != "yes" && t[1] != "no")) return fail("answer needs yes or no");
      e.kind = SInputScriptEvent::Answer;
      e.code = t[1] == "yes" ? 1 : 0;
      events.push_back(e);
    } else {
      return fail("unknown statement " + verb);
    }
  }
  return true;
}

bool InputScript_Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the input file " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Parsed into a local list, so a bad script leaves the events and the input source already in
  // use untouched.
  std::vector<SInputScriptEvent> events;
  if (!InputScript_Parse(text.str(), path, events, error)) return false;
  Script() = std::move(events);
  NextEvent = 0;
  IO_SetInputSource(Feed);
  return true;
}
