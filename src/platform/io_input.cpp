/*
 * Keeps the keyboard, mouse, wheel and typed-text state that a game step reads, and rebuilds it in
 * IO_Update. Between updates, sources fill queues and pending flags; IO_ProcessEvents turns these
 * into held, pressed and released flags in StepInput, with latches carrying what is down from one
 * step to the next. Pads and virtual keys follow, and recording comes last so that it stores the
 * finished step. In playback the file supplies the step instead and queued events are dropped.
 * Nothing here takes a lock, so queuing and updating must not overlap on different threads.
 */
#include "platform/io_input.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "foundation/timing.h"
#include "platform/gamepad.h"
#include "platform/io_state.h"
#include "platform/virtual_keys.h"

namespace {

// Kind 0 is a press and 1 a release; processing ignores other kinds, for buttons as well.
struct SKeyEvent {
  int32_t kind;
  int32_t key;
};
struct SButtonEvent {
  int32_t kind;
  int32_t button;
  int32_t device;
};

// Three buttons for each device, laid out as ButtonSlot computes.
constexpr int32_t kButtonSlots = IO_DEVICE_COUNT * 3;
// In the unit of the tap clock: a gap of 299999 still makes a double tap, 300000 does not.
constexpr int64_t kDoubleTapTime = 300000;

// Everything a recorded step holds, in the order of the record.
struct SStepState {
  uint16_t lastChar = 0;
  // The extra element holds the closing 0 of a full string.
  uint16_t keyboardString[IO_KEYBOARD_STRING_MAX + 1] = {};
  int32_t lastKey = 0, currentKey = 0;
  uint8_t keyHeld[IO_KEY_COUNT] = {}, keyReleased[IO_KEY_COUNT] = {}, keyPressed[IO_KEY_COUNT] = {};
  int32_t mouseButton[IO_DEVICE_COUNT] = {}, mouseLastButton[IO_DEVICE_COUNT] = {};
  uint8_t mouseHeld[kButtonSlots] = {}, mouseReleased[kButtonSlots] = {}, mousePressed[kButtonSlots] = {};
  uint8_t wheelUp[IO_DEVICE_COUNT] = {}, wheelDown[IO_DEVICE_COUNT] = {};
};
SStepState StepInput;
// Length of StepInput.keyboardString. It is not part of the record, so UnpackStep has to count it
// again.
int32_t KeyboardCount = 0;
// What is down according to the events so far. Clearing functions such as IO_ClearKey leave the
// latches alone; only events and IO_Init change them.
uint8_t KeyLatch[IO_KEY_COUNT];
uint8_t MouseLatch[kButtonSlots];
// Flags, not counts: several wheel notches between two updates read as one.
uint8_t PendingWheelUp[IO_DEVICE_COUNT], PendingWheelDown[IO_DEVICE_COUNT];
int32_t KeyMap[IO_KEY_COUNT];
int32_t RawX[IO_DEVICE_COUNT], RawY[IO_DEVICE_COUNT];
TInputSource InputSource = nullptr;
void (*WindowToGUIHook)(float*) = nullptr;
// Raised before the input source is called, so the first update it sees is 1.
int64_t UpdateCount = 0;

// Double taps.
bool DoubleTapOn = true;
// The word last returned for each device, and the time of the touch that counts as the first tap.
int32_t TapWords[IO_DEVICE_COUNT];
int64_t TapTimes[IO_DEVICE_COUNT];
int64_t (*TapClock)() = nullptr;

// Record and playback.
std::string RecordName;
// The wanted flags hold the request until IO_Init acts on it; the two below tell what is really
// running.
bool RecordWanted = false, PlaybackWanted = false;
bool Recording = false, PlayingBack = false;
FILE* RecordFile = nullptr;

// The event queues: filled between updates, swapped with a spare that keeps
// its capacity, so a steady stream of events allocates nothing.
std::vector<SKeyEvent>& KeyQueue() {
  static auto* queue = new std::vector<SKeyEvent>();
  return *queue;
}
std::vector<SKeyEvent>& KeySpare() {
  static auto* queue = new std::vector<SKeyEvent>();
  return *queue;
}
std::vector<SButtonEvent>& ButtonQueue() {
  static auto* queue = new std::vector<SButtonEvent>();
  return *queue;
}
std::vector<SButtonEvent>& ButtonSpare() {
  static auto* queue = new std::vector<SButtonEvent>();
  return *queue;
}
// Needs no spare, as it is read and cleared in place.
std::vector<uint16_t>& TypedQueue() {
  static auto* queue = new std::vector<uint16_t>();
  return *queue;
}
std::string& KeyboardText() {
  static auto* text = new std::string();
  return *text;
}
// Must be set wherever keyboardString or its length changes, otherwise IO_GetKeyboardString keeps
// returning the old text.
bool KeyboardTextStale = true;

bool ValidKey(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int32_t device) { return device >= 0 && device < IO_DEVICE_COUNT; }
// Device 2 with button 3 gives slot 2 * 3 + 3 - 1 = 8. An invalid button or device gives -1, which
// callers must test before indexing.
int32_t ButtonSlot(int32_t button, int32_t device) {
  return button >= 1 && button <= 3 && ValidDevice(device) ? device * 3 + button - 1 : -1;
}

// Leaves the held flags alone. Once a playback file has run out, keys therefore stay held as in
// its last step, while pressed, released and wheel flags read 0.
void ClearStepArrays() {
  std::memset(StepInput.keyPressed, 0, sizeof StepInput.keyPressed);
  std::memset(StepInput.keyReleased, 0, sizeof StepInput.keyReleased);
  std::memset(StepInput.mousePressed, 0, sizeof StepInput.mousePressed);
  std::memset(StepInput.mouseReleased, 0, sizeof StepInput.mouseReleased);
  std::memset(StepInput.wheelUp, 0, sizeof StepInput.wheelUp);
  std::memset(StepInput.wheelDown, 0, sizeof StepInput.wheelDown);
}

// Typed characters into the keyboard string and the last character: a
// backspace takes the last character off, other control characters are only
// the last character, the rest are appended while the string has room.
void ApplyTyped(const std::vector<uint16_t>& typed) {
  // Typing a, b, backspace and c leaves "ac" with c as the last character.
  for (const uint16_t code : typed) {
    IO_SetLastChar(code);
    if (code == 8) {
      // Zeroing the removed character keeps the string terminated; on an empty string a backspace
      // changes only the last character.
      if (KeyboardCount > 0) StepInput.keyboardString[--KeyboardCount] = 0;
    } else if (code >= 32 && code != 127 && KeyboardCount < IO_KEYBOARD_STRING_MAX) {
      StepInput.keyboardString[KeyboardCount++] = code;
      StepInput.keyboardString[KeyboardCount] = 0;
    }
  }
  KeyboardTextStale = true;
}

// One recorded step, field by field in the machine's byte order.
void PackStep(uint8_t* out) {
  // Copying each field by itself keeps struct padding out of the record. The order must match
  // UnpackStep exactly, and the total must be IO_RECORD_FRAME_BYTES.
  auto put = [&out](const void* data, size_t size) {
    std::memcpy(out, data, size);
    out += size;
  };
  put(&StepInput.lastChar, 2);
  put(StepInput.keyboardString, sizeof StepInput.keyboardString);
  put(&StepInput.lastKey, 4);
  put(&StepInput.currentKey, 4);
  put(StepInput.keyHeld, IO_KEY_COUNT);
  put(StepInput.keyReleased, IO_KEY_COUNT);
  put(StepInput.keyPressed, IO_KEY_COUNT);
  put(StepInput.mouseButton, sizeof StepInput.mouseButton);
  put(StepInput.mouseLastButton, sizeof StepInput.mouseLastButton);
  put(StepInput.mouseHeld, kButtonSlots);
  put(StepInput.mouseReleased, kButtonSlots);
  put(StepInput.mousePressed, kButtonSlots);
  put(StepInput.wheelUp, IO_DEVICE_COUNT);
  put(StepInput.wheelDown, IO_DEVICE_COUNT);
  // Eight zero bytes that hold their place in the layout; UnpackStep steps over them.
  const int32_t reserved[2] = {0, 0};
  put(reserved, sizeof reserved);
  // Only device 0's position is recorded; in playback the other devices keep theirs.
  put(&RawX[0], 4);
  put(&RawY[0], 4);
}

// Overwrites the whole of StepInput but not the latches, which go on holding what live events last
// set.
void UnpackStep(const uint8_t* in) {
  auto get = [&in](void* data, size_t size) {
    std::memcpy(data, in, size);
    in += size;
  };
  get(&StepInput.lastChar, 2);
  get(StepInput.keyboardString, sizeof StepInput.keyboardString);
  get(&StepInput.lastKey, 4);
  get(&StepInput.currentKey, 4);
  get(StepInput.keyHeld, IO_KEY_COUNT);
  get(StepInput.keyReleased, IO_KEY_COUNT);
  get(StepInput.keyPressed, IO_KEY_COUNT);
  get(StepInput.mouseButton, sizeof StepInput.mouseButton);
  get(StepInput.mouseLastButton, sizeof StepInput.mouseLastButton);
  get(StepInput.mouseHeld, kButtonSlots);
  get(StepInput.mouseReleased, kButtonSlots);
  get(StepInput.mousePressed, kButtonSlots);
  get(StepInput.wheelUp, IO_DEVICE_COUNT);
  get(StepInput.wheelDown, IO_DEVICE_COUNT);
  in += 8;
  get(&RawX[0], 4);
  get(&RawY[0], 4);
  // The string ends within its units whatever the file held.
  StepInput.keyboardString[IO_KEYBOARD_STRING_MAX] = 0;
  KeyboardCount = 0;
  while (StepInput.keyboardString[KeyboardCount] != 0) ++KeyboardCount;
  KeyboardTextStale = true;
}

// A changed field must change PackStep, UnpackStep and this sum together. The literal 80 covers
// mouseButton and mouseLastButton, two four-byte arrays of ten devices, and does not follow
// IO_DEVICE_COUNT by itself.
static_assert(2 + 2 * (IO_KEYBOARD_STRING_MAX + 1) + 8 + 3 * IO_KEY_COUNT + 80 + 3 * kButtonSlots +
                      2 * IO_DEVICE_COUNT + 8 + 8 ==
                  IO_RECORD_FRAME_BYTES,
              "the recorded step's layout");

// May be called with no file open. Clearing both flags returns IO_Update to live input.
void CloseRecordFile() {
  if (RecordFile) std::fclose(RecordFile);
  RecordFile = nullptr;
  Recording = PlayingBack = false;
}

// Playback: the next step; once the file holds no whole step more it is
// closed and the state stays as the last step left it.
void PlayStep() {
  if (!RecordFile) return;
  uint8_t frame[IO_RECORD_FRAME_BYTES];
  // A partial step at the end counts as the end, and nothing of it reaches the state.
  if (std::fread(frame, 1, sizeof frame, RecordFile) != sizeof frame) {
    // PlayingBack stays true here, unlike in CloseRecordFile, so live input remains shut out after
    // the last step.
    std::fclose(RecordFile);
    RecordFile = nullptr;
    return;
  }
  UnpackStep(frame);
}

// Needs an open RecordFile, which Recording implies. The first failed write or flush ends the
// recording, and the run goes on without it.
void RecordStep() {
  uint8_t frame[IO_RECORD_FRAME_BYTES];
  PackStep(frame);
  if (std::fwrite(frame, 1, sizeof frame, RecordFile) != sizeof frame || std::fflush(RecordFile) != 0)
    CloseRecordFile();
}

}  // namespace

// Only notes the request; the file is opened by the next IO_Init. A null name means no file.
void IO_SetRecordPlayback(const char* file, bool record, bool playback) {
  RecordName = file ? file : "";
  RecordWanted = record;
  PlaybackWanted = playback;
}

void IO_Init() {
  KeyQueue().clear();
  TypedQueue().clear();
  ButtonQueue().clear();
  std::memset(KeyLatch, 0, sizeof KeyLatch);
  std::memset(MouseLatch, 0, sizeof MouseLatch);
  std::memset(PendingWheelUp, 0, sizeof PendingWheelUp);
  std::memset(PendingWheelDown, 0, sizeof PendingWheelDown);
  // IO_Clear below resets the mouse of device 0 only, so held flags and button variables are
  // cleared here for every device.
  std::memset(StepInput.mouseHeld, 0, sizeof StepInput.mouseHeld);
  std::memset(TapWords, 0, sizeof TapWords);
  // No first tap yet: far enough back that no touch is a second one.
  for (int64_t& t : TapTimes) t = INT64_MIN / 2;
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) StepInput.mouseButton[d] = StepInput.mouseLastButton[d] = 0;
  IO_ResetKeyMap();
  IO_Clear();
  IO_InitVirtualKeys();
  // A file left open by an earlier start is closed before RecordFile is assigned again.
  CloseRecordFile();
  if (!RecordName.empty() && (RecordWanted || PlaybackWanted)) {
    // Playback wins when both are wanted. If the file can't be opened, the flag stays false and
    // the run uses live input.
    if (PlaybackWanted) {
      RecordFile = std::fopen(RecordName.c_str(), "rb");
      PlayingBack = RecordFile != nullptr;
    } else {
      // This mode empties a file that already exists.
      RecordFile = std::fopen(RecordName.c_str(), "w+b");
      Recording = RecordFile != nullptr;
    }
    // The standard requires setvbuf before any other operation on the stream.
    if (RecordFile) std::setvbuf(RecordFile, nullptr, _IONBF, 0);
  }
}

void IO_End() {
  KeyQueue().clear();
  TypedQueue().clear();
  ButtonQueue().clear();
  CloseRecordFile();
  Pad_FreeDevices();
  IO_EndVirtualKeys();
}

// Resets the keyboard and device 0's mouse for this step. The latches stay, so a key or button
// that is still down reads as held again after the next IO_ProcessEvents.
void IO_Clear() {
  IO_SetKeyboardString(nullptr);
  IO_SetLastChar(0);
  IO_SetLastKey(0);
  IO_SetCurrentKey(0);
  std::memset(StepInput.keyHeld, 0, sizeof StepInput.keyHeld);
  std::memset(StepInput.keyPressed, 0, sizeof StepInput.keyPressed);
  std::memset(StepInput.keyReleased, 0, sizeof StepInput.keyReleased);
  IO_SetMouseButton(0, 0);
  IO_SetLastMouseButton(0, 0);
  // Slots 0 to 2 are the three buttons of device 0.
  for (int32_t b = 0; b < 3; ++b) StepInput.mouseHeld[b] = StepInput.mousePressed[b] = StepInput.mouseReleased[b] = 0;
  StepInput.wheelUp[0] = StepInput.wheelDown[0] = 0;
}

void IO_SetInputSource(TInputSource source) { InputSource = source; }

void IO_Update() {
  ClearStepArrays();
  ++UpdateCount;
  if (PlayingBack) {
    // The file gives the whole step: what the sources queued meanwhile goes.
    KeyQueue().clear();
    ButtonQueue().clear();
    TypedQueue().clear();
    PlayStep();
    return;
  }
  // The source runs before the queues are read, so what it queues counts in this same step.
  if (InputSource) InputSource(UpdateCount);
  IO_ProcessEvents();
  // Pads and virtual keys come after IO_ProcessEvents, which zeroes the key and button flags and
  // would wipe anything merged earlier.
  Pad_Update();
  IO_UpdateVirtualKeys();
  if (Recording) RecordStep();
}

void IO_ProcessEvents() {
  std::memset(StepInput.keyHeld, 0, sizeof StepInput.keyHeld);
  std::memset(StepInput.keyPressed, 0, sizeof StepInput.keyPressed);
  std::memset(StepInput.keyReleased, 0, sizeof StepInput.keyReleased);
  std::memset(StepInput.mouseHeld, 0, sizeof StepInput.mouseHeld);
  std::memset(StepInput.mousePressed, 0, sizeof StepInput.mousePressed);
  std::memset(StepInput.mouseReleased, 0, sizeof StepInput.mouseReleased);
  // Every down event marks its key pressed, also when it was already held.
  std::vector<SKeyEvent>& keys = KeySpare();
  // The swap leaves an empty queue behind. The batch must be cleared after use, or its events
  // would return with the next swap.
  keys.swap(KeyQueue());
  for (const SKeyEvent& e : keys) {
    if (!ValidKey(e.key)) continue;
    // Both flags can be set in one step, while the latch follows the last event: down then up ends
    // not held, up then down ends held.
    if (e.kind == 1) {
      StepInput.keyReleased[e.key] = 1;
      KeyLatch[e.key] = 0;
    } else if (e.kind == 0) {
      StepInput.keyPressed[e.key] = 1;
      KeyLatch[e.key] = 1;
    }
  }
  keys.clear();
  // Copied after the whole batch, so held shows the state at the end of the step's events.
  std::memcpy(StepInput.keyHeld, KeyLatch, sizeof StepInput.keyHeld);
  if (!TypedQueue().empty()) {
    ApplyTyped(TypedQueue());
    TypedQueue().clear();
  }
  std::vector<SButtonEvent>& buttons = ButtonSpare();
  buttons.swap(ButtonQueue());
  for (const SButtonEvent& e : buttons) {
    const int32_t slot = ButtonSlot(e.button, e.device);
    // Queuing does not check buttons or devices, so invalid ones are dropped here.
    if (slot < 0) continue;
    if (e.kind == 1) {
      StepInput.mouseReleased[slot] = 1;
      MouseLatch[slot] = 0;
    } else if (e.kind == 0) {
      StepInput.mousePressed[slot] = 1;
      MouseLatch[slot] = 1;
    }
  }
  buttons.clear();
  std::memcpy(StepInput.mouseHeld, MouseLatch, sizeof StepInput.mouseHeld);
  // Handing over the pending flags and zeroing them makes a wheel turn last exactly one
  // processing.
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
    StepInput.wheelUp[d] = PendingWheelUp[d];
    StepInput.wheelDown[d] = PendingWheelDown[d];
    PendingWheelUp[d] = PendingWheelDown[d] = 0;
  }
}

// Device codes of posted key events that stand for key codes.
int32_t IO_TranslateKey(int32_t key) {
  // The lookup is made once and not chained: 19 gives 38, and a code without an entry, such as 65,
  // is returned as it came.
  static const int32_t kTable[][2] = {{4, 8},   {19, 38},  {20, 40},  {21, 37},  {22, 39},   {23, 32},  {82, 77},
                                      {84, 17}, {99, 83},  {100, 84}, {102, 76}, {103, 82}, {108, 161}, {109, 13}};
  for (const auto& entry : kTable)
    if (entry[0] == key) return entry[1];
  return key;
}

void IO_QueueKeyEvent(int32_t kind, int32_t key) { KeyQueue().push_back({kind, IO_TranslateKey(key)}); }
void IO_QueueSourceKeyEvent(int32_t kind, int32_t key) { KeyQueue().push_back({kind, key}); }
void IO_QueueTypedText(const char* text) {
  if (!text) return;
  // The loop has no step of its own and relies on UTF8_Decode to move the cursor.
  for (const char* cursor = text; *cursor;) {
    const uint16_t code = UTF8_Decode(cursor);
    if (code != 0) TypedQueue().push_back(code);
  }
}
void IO_QueueTypedCharacter(uint16_t code) { TypedQueue().push_back(code); }
void IO_QueueButtonEvent(int32_t kind, int32_t button, int32_t device) {
  ButtonQueue().push_back({kind, button, device});
}
void IO_QueueWheel(int32_t device, bool up) {
  // Checked at once, unlike key and button events, because the device indexes the pending flags
  // directly.
  if (!ValidDevice(device)) return;
  (up ? PendingWheelUp : PendingWheelDown)[device] = 1;
}
void IO_SetRawPosition(int32_t device, int32_t x, int32_t y) {
  if (!ValidDevice(device)) return;
  RawX[device] = x;
  RawY[device] = y;
}

// Bit 0 of the word means touched. Only a change of that bit from clear to set counts as a tap:
// taps at 1000000 and 1200000 lie 200000 apart, so the second word becomes 0x80000002. With the
// feature off or a bad device the word passes through unchanged.
int32_t IO_DoubleTapWord(int32_t device, int32_t word) {
  if (!DoubleTapOn || !ValidDevice(device)) return word;
  const int32_t before = TapWords[device];
  if ((word & 1) != 0 && (before & 1) == 0) {
    const int64_t now = TapClock ? TapClock() : Timing_Time();
    // A negative gap, from a clock that went back, starts a new first tap instead of a double one.
    const int64_t since = now - TapTimes[device];
    if (since >= 0 && since < kDoubleTapTime) word = int32_t(0x80000002u);
    else TapTimes[device] = now;
  }
  // The replaced word is the one stored, and its bit 0 is clear, so a following word with bit 0
  // set is again taken as a new touch.
  TapWords[device] = word;
  return word;
}
void IO_SetDoubleTapEnabled(bool on) { DoubleTapOn = on; }
bool IO_GetDoubleTapEnabled() { return DoubleTapOn; }
void IO_SetDoubleTapClock(int64_t (*clock)()) { TapClock = clock; }

// The range test comes first, so any code may be asked; an invalid one reads false. The other
// readers keep the same rule.
bool IO_KeyDown(int32_t key) { return ValidKey(key) && StepInput.keyHeld[key]; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && StepInput.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && StepInput.keyReleased[key]; }
bool IO_MouseButtonDown(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  return slot >= 0 && StepInput.mouseHeld[slot];
}
bool IO_MouseButtonPressed(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  return slot >= 0 && StepInput.mousePressed[slot];
}
bool IO_MouseButtonReleased(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  return slot >= 0 && StepInput.mouseReleased[slot];
}
bool IO_MouseWheelUp(int32_t device) { return ValidDevice(device) && StepInput.wheelUp[device]; }
bool IO_MouseWheelDown(int32_t device) { return ValidDevice(device) && StepInput.wheelDown[device]; }

void IO_ClearKey(int32_t key) {
  if (!ValidKey(key)) return;
  StepInput.keyHeld[key] = StepInput.keyPressed[key] = StepInput.keyReleased[key] = 0;
}
void IO_ClearMouseButton(int32_t button, int32_t device) {
  const int32_t slot = ButtonSlot(button, device);
  if (slot < 0) return;
  StepInput.mouseHeld[slot] = StepInput.mousePressed[slot] = StepInput.mouseReleased[slot] = 0;
}
// Adds flags and cannot take away what events have set. It must run after IO_ProcessEvents to last
// for the step.
void IO_MergeKey(int32_t key, bool pressed, bool held, bool released) {
  if (!ValidKey(key)) return;
  StepInput.keyPressed[key] |= uint8_t(pressed);
  StepInput.keyHeld[key] |= uint8_t(held);
  StepInput.keyReleased[key] |= uint8_t(released);
}
void IO_MergeMouseButton(int32_t button, int32_t device, bool pressed, bool held, bool released) {
  const int32_t slot = ButtonSlot(button, device);
  if (slot < 0) return;
  StepInput.mousePressed[slot] |= uint8_t(pressed);
  StepInput.mouseHeld[slot] |= uint8_t(held);
  StepInput.mouseReleased[slot] |= uint8_t(released);
}

// A key outside the table maps to itself. The mapped value is stored without a check.
int32_t IO_GetKeyMap(int32_t key) { return ValidKey(key) ? KeyMap[key] : key; }
void IO_SetKeyMap(int32_t key, int32_t value) {
  if (ValidKey(key)) KeyMap[key] = value;
}
void IO_ResetKeyMap() {
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) KeyMap[k] = k;
}

int32_t Device_GetRawMouseX(int32_t device) { return ValidDevice(device) ? RawX[device] : 0; }
int32_t Device_GetRawMouseY(int32_t device) { return ValidDevice(device) ? RawY[device] : 0; }
float IOS_GetDPIX() { return 163.0f; }
float IOS_GetDPIY() { return 163.0f; }
// Copies the coordinates unchanged; either output may be null.
void Device_RawToGUI(float rawX, float rawY, float* guiX, float* guiY) {
  if (guiX) *guiX = rawX;
  if (guiY) *guiY = rawY;
}
void IO_SetWindowToGUIHook(void (*transform)(float* matrix)) { WindowToGUIHook = transform; }
void IO_GetWindowToGUI(float* matrix) {
  // Indices 0, 5, 10 and 15 are the diagonal, so matrix needs 16 floats and starts as the
  // identity. A hook may then alter it in place.
  for (int32_t i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  if (WindowToGUIHook) WindowToGUIHook(matrix);
}

// The variables' side of the state.
int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? StepInput.mouseButton[device] : 0; }
int32_t IO_GetLastMouseButton(int32_t device) { return ValidDevice(device) ? StepInput.mouseLastButton[device] : 0; }
void IO_SetMouseButton(int32_t device, int32_t button) {
  if (ValidDevice(device)) StepInput.mouseButton[device] = button;
}
void IO_SetLastMouseButton(int32_t device, int32_t button) {
  if (ValidDevice(device)) StepInput.mouseLastButton[device] = button;
}
int32_t IO_GetCurrentKey() { return StepInput.currentKey; }
int32_t IO_GetLastKey() { return StepInput.lastKey; }
// Codes outside the table are ignored here, whereas IO_SetLastKey stores whatever it is given.
void IO_SetCurrentKey(int32_t key) {
  if (ValidKey(key)) StepInput.currentKey = key;
}
void IO_SetLastKey(int32_t key) { StepInput.lastKey = key; }
uint16_t IO_GetLastChar() { return StepInput.lastChar; }
void IO_SetLastChar(int32_t character) { StepInput.lastChar = static_cast<uint16_t>(character); }
// Rebuilds the UTF-8 text only after a change. The reference is to a shared cache that a later
// call may rewrite, so a caller that needs the text longer must copy it.
const std::string& IO_GetKeyboardString() {
  std::string& text = KeyboardText();
  if (KeyboardTextStale) {
    text.clear();
    // Enough, since a 16-bit character takes at most three bytes in UTF-8.
    char encoded[4];
    for (int32_t i = 0; i < KeyboardCount; ++i) {
      char* cursor = encoded;
      UTF8_Encode(cursor, StepInput.keyboardString[i]);
      text.append(encoded, size_t(cursor - encoded));
    }
    KeyboardTextStale = false;
  }
  return text;
}
// Null or empty text empties the string; longer text is cut at IO_KEYBOARD_STRING_MAX characters.
void IO_SetKeyboardString(const char* text) {
  KeyboardCount = 0;
  if (text) {
    for (const char* cursor = text; *cursor && KeyboardCount < IO_KEYBOARD_STRING_MAX;) {
      const uint16_t code = UTF8_Decode(cursor);
      if (code == 0) break;
      StepInput.keyboardString[KeyboardCount++] = code;
    }
  }
  // Always in bounds thanks to the extra element. Old characters beyond this 0 may remain, but
  // readers stop before them.
  StepInput.keyboardString[KeyboardCount] = 0;
  KeyboardTextStale = true;
}
