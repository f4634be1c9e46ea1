/*
 * Holds the pad table and turns device state into button and axis values. Pad_OnButton collects
 * the iCade state for pad 0, a reader fills the readings that Pad_ApplyReadings puts into pads 1
 * to 4, and Pad_Update runs both sides. The gp_* codes must go through Pad_MapButton or
 * Pad_MapAxis first, whose answers depend on the profile stored with the last reading. Controller
 * mappings are a separate list, parsed from text and written back as text.
 */
#include "platform/gamepad.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/async_events.h"
#include "library/ds_async.h"

namespace {

// Owns the pads: Pad_FreeDevices deletes them, so a pointer from Pad_Get must not be kept across
// it.
std::vector<CGamepad*>& Pads() {
  static auto* pads = new std::vector<CGamepad*>();
  return *pads;
}
// The iCade state: eight buttons and the x, y axes.
float ICadeButtons[PAD_ICADE_BUTTONS];
float ICadeAxes[PAD_ICADE_AXES];
// Pads 1 to 4: their profile (0 none, 1 standard, 2 extended).
int32_t Profiles[PAD_COUNT];
TPadReader Reader = nullptr;
bool SystemControllersWanted = false;

std::vector<SGamepadMapping>& Mappings() {
  static auto* list = new std::vector<SGamepadMapping>();  // oldest first; listed from the back
  return *list;
}

// The position here is the index into SGamepadMapping::entries, for parsing and listing alike, so
// order and count must stay in step with that array's 21 entries.
const char* const kElementNames[21] = {"a",        "b",          "x",      "y",        "leftshoulder", "rightshoulder",
                                       "lefttrigger", "righttrigger", "guide", "start", "leftstick",  "rightstick",
                                       "dpup",     "dpdown",     "dpleft", "dpright",  "leftx",        "lefty",
                                       "rightx",   "righty",     "back"};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsIndexDigit(char c) { return c >= '0' && c <= '9'; }

void PostPadEvent(const char* kind, int32_t index) {
  const SDsPair pairs[] = {{"event_type", 0, kind}, {"pad_index", double(index), nullptr}};
  LoadSave_PostAsyncEvent(DsMap_CreateFromPairs(pairs, 2), PAD_ASYNC_SUBTYPE);
}

int32_t IndexOf(const CGamepad* pad) {
  const std::vector<CGamepad*>& pads = Pads();
  for (size_t i = 0; i < pads.size(); ++i)
    if (pads[i] == pad) return int32_t(i);
  return -1;
}

}  // namespace

CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : m_previousButtons(size_t(buttons)), m_buttons(size_t(buttons)), m_axes(size_t(axes)),
      m_previousAxes(size_t(axes)) {}

void CGamepad::SetConnected(bool connected) {
  if (connected == m_connected) return;
  m_connected = connected;
  PostPadEvent(connected ? "gamepad discovered" : "gamepad lost", IndexOf(this));
  if (!connected) {
    // Clearing the previous values too keeps a button held at the moment of loss from reading as
    // released. The threshold and dead zone survive.
    std::fill(m_previousButtons.begin(), m_previousButtons.end(), 0.0f);
    std::fill(m_buttons.begin(), m_buttons.end(), 0.0f);
    std::fill(m_axes.begin(), m_axes.end(), 0.0f);
    std::fill(m_previousAxes.begin(), m_previousAxes.end(), 0.0f);
  }
}

void CGamepad::SetDescription(const char* text) {
  if (!text) return;
  m_description.assign(text, std::min(std::strlen(text), size_t(PAD_DESCRIPTION_MAX)));
}

// Zeroes the current and previous values together when a size changes; an unchanged size keeps
// them, so calling it with each reading loses no press.
void CGamepad::Resize(int32_t buttons, int32_t axes) {
  if (size_t(buttons) != m_buttons.size()) {
    m_buttons.assign(size_t(buttons), 0.0f);
    m_previousButtons.assign(size_t(buttons), 0.0f);
  }
  if (size_t(axes) != m_axes.size()) {
    m_axes.assign(size_t(axes), 0.0f);
    m_previousAxes.assign(size_t(axes), 0.0f);
  }
}

// The arrays must hold at least as many floats as the pad's own sizes, which set the copy length.
// A second call with the same values would make previous equal current and lose a press.
void CGamepad::Update(const float* buttons, const float* axes) {
  m_previousButtons = m_buttons;
  m_previousAxes = m_axes;
  if (buttons) std::copy(buttons, buttons + m_buttons.size(), m_buttons.begin());
  if (axes && !m_axes.empty()) std::copy(axes, axes + m_axes.size(), m_axes.begin());
}

float CGamepad::Value(int32_t code, bool current) const {
  if (code < 0) return 0.0f;
  if (code & 0x1000) {
    // For example, 0x3001 reads the negative side of axis 1: with a dead zone of 0.2, -0.8 gives
    // 0.8 and -0.1 gives 0.
    const bool negative = (code & 0x2000) != 0;
    const size_t index = size_t(code & ~(0x1000 | 0x2000 | 0x4000));
    const std::vector<float>& axes = current ? m_axes : m_previousAxes;
    if (index >= axes.size()) return 0.0f;
    const float a = axes[index];
    if (negative) return a < -deadZone ? std::fabs(a) : 0.0f;
    return a > -deadZone ? a : 0.0f;
  }
  const std::vector<float>& buttons = current ? m_buttons : m_previousButtons;
  return size_t(code) < buttons.size() ? buttons[size_t(code)] : 0.0f;
}

// A button the pad lacks is mapped to -1; testing the code first keeps that false even with a
// threshold of 0, which the 0 from Value would meet.
bool CGamepad::ButtonDown(int32_t code) const { return code >= 0 && Value(code, true) >= threshold; }
bool CGamepad::ButtonPressed(int32_t code) const {
  return code >= 0 && Value(code, true) >= threshold && Value(code, false) < threshold;
}
bool CGamepad::ButtonReleased(int32_t code) const {
  return code >= 0 && Value(code, true) < threshold && Value(code, false) >= threshold;
}
float CGamepad::ButtonValue(int32_t code) const { return Value(code, true); }

float CGamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  if (code & 0x1000) {
    // Here 0x1000 means the reverse of what it does in Value: a button read as an axis, with no
    // dead zone applied.
    const size_t index = size_t(code & ~0x1000);
    return index < m_buttons.size() ? m_buttons[index] : 0.0f;
  }
  const size_t index = size_t(code & ~0x8000);
  if (index >= m_axes.size()) return 0.0f;
  float a = m_axes[index];
  const float d = deadZone;
  if (d > 0) {
    // Rescales what lies beyond the dead zone to the full range, so there is no jump at its edge:
    // with d = 0.2, -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5. At d = 1 that would divide by zero, so
    // full deflection gives the bare sign.
    const float sign = a < 0 ? -1.0f : 1.0f;
    if (std::fabs(a) < d) a = 0.0f;
    else if (d >= 1) a = sign;
    else a = sign * (std::fabs(a) - d) / (1 - d);
  }
  return (code & 0x8000) ? -a : a;
}

void CGamepad::SetVibration(float left, float right) {
  vibrationLeft = std::clamp(left, 0.0f, 1.0f);
  vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void Pad_FreeDevices() {
  for (CGamepad* pad : Pads()) delete pad;
  Pads().clear();
  std::memset(Profiles, 0, sizeof Profiles);
}

void Pad_CreateDevices() {
  Pad_FreeDevices();
  std::memset(ICadeButtons, 0, sizeof ICadeButtons);
  std::memset(ICadeAxes, 0, sizeof ICadeAxes);
  std::vector<CGamepad*>& pads = Pads();
  pads.push_back(new CGamepad(PAD_ICADE_BUTTONS, PAD_ICADE_AXES));
  for (int32_t i = 1; i < PAD_COUNT; ++i) pads.push_back(new CGamepad(PAD_EXTENDED_BUTTONS, PAD_EXTENDED_AXES));
  // Connected only after the table is filled, because the event takes its pad_index from the pad's
  // place in it.
  pads[0]->SetConnected(true);
}

int32_t Pad_Count() { return int32_t(Pads().size()); }
CGamepad* Pad_Get(int32_t index) {
  return index >= 0 && index < Pad_Count() ? Pads()[size_t(index)] : nullptr;
}

void Pad_OnButton(int32_t bit, bool down) {
  // Directions add and subtract, so left and right held together cancel to 0. Each press therefore
  // needs its release, or the axis stays off centre.
  const float step = down ? 1.0f : -1.0f;
  switch (bit) {
    case 1: ICadeAxes[1] += step; return;
    case 4: ICadeAxes[1] -= step; return;
    case 2: ICadeAxes[0] += step; return;
    case 8: ICadeAxes[0] -= step; return;
    default: break;
  }
  static const int32_t kBits[PAD_ICADE_BUTTONS] = {32, 128, 16, 64, 256, 512, 1024, 2048};
  for (int32_t b = 0; b < PAD_ICADE_BUTTONS; ++b)
    if (kBits[b] == bit) ICadeButtons[b] = down ? 1.0f : 0.0f;
}

void Pad_SetReader(TPadReader reader) { Reader = reader; }
void Pad_UseSystemControllers() { SystemControllersWanted = true; }

void Pad_ApplyReadings(const SPadReading* readings) {
  for (int32_t pad = 1; pad < PAD_COUNT && pad < Pad_Count(); ++pad) {
    CGamepad* p = Pads()[size_t(pad)];
    const SPadReading& r = readings[pad - 1];
    if (!r.present) {
      Profiles[pad] = 0;
      if (p->Connected()) {
        p->SetDescription("");
        p->SetConnected(false);
      }
      continue;
    }
    Profiles[pad] = r.profile;
    if (r.profile == 2 || r.profile == 1) {
      // Must come before Update, which copies as many values as the pad holds: 23 buttons and 4
      // axes for extended, 21 and none for standard.
      p->Resize(r.profile == 2 ? PAD_EXTENDED_BUTTONS : 21, r.profile == 2 ? PAD_EXTENDED_AXES : 0);
      if (!p->Connected()) {
        p->SetDescription(r.name.c_str());
        p->SetConnected(true);
      }
      p->Update(r.buttons, r.profile == 2 ? r.axes : nullptr);
    } else if (!p->Connected()) {
      // An unrecognised controller counts as connected but gets no values, and its profile 0 maps
      // all gp_* codes to -1.
      p->SetDescription("Unrecognised Controller");
      p->SetConnected(true);
    }
  }
}

void Pad_Update() {
  if (Pad_Count() == 0) return;
  Pads()[0]->Update(ICadeButtons, ICadeAxes);
  TPadReader reader = Reader ? Reader : (SystemControllersWanted ? Pad_ReadSdlControllers : nullptr);
  if (!reader) return;
  SPadReading readings[PAD_COUNT - 1];
  reader(readings, PAD_COUNT - 1);
  Pad_ApplyReadings(readings);
}

int32_t Pad_MapButton(int32_t pad, int32_t code) {
  // Lets direct indexes, the 0x1000 axis codes and a missing code's -1 through unchanged.
  if (code < 0x8000) return code;
  if (pad == 0) return code >= GP_FACE1 && code <= GP_SHOULDERRB ? code - GP_FACE1 : -1;
  if (pad < 1 || pad >= PAD_COUNT || Profiles[pad] == 0) return -1;
  // Follows the button layout of the readings: face buttons 11 to 14, shoulders 15 and 16,
  // directions 17 to 20, so GP_PADR gives 17 + 3 = 20. GP_SHOULDERLB and GP_SHOULDERRB at 21 and
  // 22 lie past a standard pad's 21 buttons.
  if (code >= GP_FACE1 && code <= GP_FACE4) return 11 + code - GP_FACE1;
  if (code == GP_SHOULDERL) return 15;
  if (code == GP_SHOULDERR) return 16;
  if (code == GP_SHOULDERLB) return Profiles[pad] == 2 ? 21 : -1;
  if (code == GP_SHOULDERRB) return Profiles[pad] == 2 ? 22 : -1;
  if (code == GP_START) return 6;
  if (code >= GP_PADU && code <= GP_PADR) return 17 + code - GP_PADU;
  return -1;
}

int32_t Pad_MapAxis(int32_t pad, int32_t code) {
  if (code < 0x8000) return code;
  if (pad == 0) {
    if (code == GP_AXISLH) return 0;
    // This is axis 1 inverted: holding up adds 1 to the iCade axis, and AxisValue returns -1 for
    // it.
    if (code == GP_AXISLV) return 0x8001;
    return -1;
  }
  if (pad < 1 || pad >= PAD_COUNT || Profiles[pad] != 2) return -1;
  return code >= GP_AXISLH && code <= GP_AXISRV ? code - GP_AXISLH : -1;
}

void Gamepad_PostDiscoveredEvents() {
  for (int32_t i = 0; i < Pad_Count(); ++i)
    if (Pads()[size_t(i)]->Connected()) PostPadEvent("gamepad discovered", i);
}

bool Gamepad_ParseMapping(const std::string& text) {
  const size_t first = text.find(',');
  if (first == std::string::npos) return false;
  const size_t second = text.find(',', first + 1);
  if (second == std::string::npos) return false;
  SGamepadMapping m;
  m.identifier = text.substr(0, first);
  m.name = text.substr(first + 1, second - first - 1);
  size_t start = second + 1;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = field.find(':');
    // A field without a colon ends the parsing but keeps the mapping; the empty field after a
    // closing comma ends up here.
    if (colon == std::string::npos) break;
    const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
    if (EqualsIgnoringCase(key, "platform")) {
      m.platform = EqualsIgnoringCase(value, "mac os x") ? 1 : EqualsIgnoringCase(value, "linux") ? 6 : 0;
      continue;
    }
    if (value.empty()) continue;
    int32_t element = -1;
    for (int32_t e = 0; e < 21 && element < 0; ++e)
      if (EqualsIgnoringCase(key, kElementNames[e])) element = e;
    if (element < 0) continue;
    const char kind = value[0];
    // A value needs its digits: "b0", "a1", "h0.1"; a shorter one is not read past its end.
    const bool whole = kind == 'h' ? value.size() >= 4 && IsIndexDigit(value[1]) && IsIndexDigit(value[3])
                                   : value.size() >= 2 && IsIndexDigit(value[1]);
    if ((kind != 'h' && kind != 'b' && kind != 'a') || !whole) {
      DebugConsole->Output("Unable to parse gamepad mapping value - %s", value.c_str());
      continue;
    }
    // A repeated element overwrites the earlier one. "h0.1" stores kind 3, value 0 and second 1:
    // strtol stops at the dot, and the second number is read from offset 3.
    SGamepadMapping::SEntry& entry = m.entries[element];
    entry.kind = kind == 'h' ? 3 : kind == 'b' ? 2 : 1;
    entry.value = int32_t(std::strtol(value.c_str() + 1, nullptr, 10));
    if (kind == 'h') entry.second = int32_t(std::strtol(value.c_str() + 3, nullptr, 10));
  }
  Mappings().push_back(std::move(m));
  return true;
}

int32_t Gamepad_ParseMappingText(const std::string& text) {
  int32_t added = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Skips a whole run of line breaks, so CR LF and blank lines yield no empty lines between
    // mappings. At the end of the text start becomes its size, which stops the loop.
    start = text.find_first_not_of("\r\n", end);
    if (start == std::string::npos) start = text.size();
    if (line.empty() || line[0] == '#') continue;
    if (Gamepad_ParseMapping(line)) ++added;
    else DebugConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
  }
  return added;
}

std::string Gamepad_ListMappings() {
  std::string out;
  const std::vector<SGamepadMapping>& list = Mappings();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    // A line looks like "id,pad,platform:linux,a:b0,dpup:h0.1,". Gamepad_ParseMapping accepts the
    // closing comma, so the listing can be read back, though that reverses the order.
    out += it->identifier + "," + it->name + ",platform:";
    out += it->platform == 1 ? "Mac OS X" : it->platform == 6 ? "linux" : "Windows";
    out += ",";
    for (int32_t e = 0; e < 21; ++e) {
      const SGamepadMapping::SEntry& entry = it->entries[e];
      if (entry.kind == 0) continue;
      out += std::string(kElementNames[e]) + ":";
      out += entry.kind == 1 ? 'a' : entry.kind == 2 ? 'b' : 'h';
      out += std::to_string(entry.value);
      if (entry.kind != 1 && entry.kind != 2) {
        out += '.';
        out += std::to_string(entry.second);
      }
      out += ",";
    }
    out += "\n";
  }
  return out;
}

void Gamepad_ClearMappings() { Mappings().clear(); }
int32_t Gamepad_MappingCount() { return int32_t(Mappings().size()); }

void Gamepad_SetUpRun() {
  Gamepad_ClearMappings();
  Gamepad_ParseMappingText("# Windows - DINPUT");
  const char* kFile = "gamecontrollerdb.txt";
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadFoundFile(kFile, &length);
  if (data) {
    Gamepad_ParseMappingText(std::string(reinterpret_cast<const char*>(data), size_t(length)));
    MemoryManager::Free(data);
  }
  if (const char* config = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
    // Taken as a single mapping, not split into lines; added last, it is listed first.
    if (!Gamepad_ParseMapping(config)) DebugConsole->Output("Unable to parse mapping string - %s\n", config);
  }
  // The new pads start with default thresholds and dead zones, whatever an earlier run had set.
  Pad_CreateDevices();
}
