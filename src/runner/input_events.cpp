/*
 * Turns the polled keyboard and mouse state into instance events, once per step. HandleKeyboard
 * and HandleMouse decide which subtypes fire and in what order; the Run_ functions send each one
 * through ForEachOfList, which walks the instances of the object types listed for that event.
 * HandleMouse stores the mouse position before its mouse events, and the tests for instances under
 * the mouse read it from there.
 */
#include "runner/input_events.h"

#include <vector>

#include "foundation/run_globals.h"
#include "platform/io_input.h"
#include "platform/io_state.h"
#include "runner/gestures.h"
#include "runner/profiler.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"

bool Window_Visible = true;

namespace {

int32_t MouseX = 0, MouseY = 0;

// Calls visit on every instance of the object types of list (type, subtype)
// that passes the filter: the types the list held when the walk began (as
// the event passes walk them); the next node is taken before the visit.
template <typename Filter, typename Visit>
void ForEachOfList(int32_t type, int32_t subtype, Filter&& filter, Visit&& visit) {
  if (subtype < 0 || subtype > 255) return;
  const int32_t* items = Object_EventLists[type][subtype].items;
  // A copy, because the visit can run event code while the walk is still going on.
  const std::vector<int32_t> listed(items, items + Object_EventCounts[type][subtype]);
  for (int32_t index : listed) {
    CGameObject* object = Object_Get(index);
    if (!object) continue;
    for (auto* node = object->m_Instances.head; node;) {
      auto* next = node->next;
      // The filter runs just before each visit, not for the whole list in advance, so it sees what
      // earlier events of the same walk have changed.
      if (filter(node->item)) visit(node->item);
      node = next;
    }
  }
}

void PerformListed(int32_t type, int32_t subtype) {
  const int64_t stamp = Instance_TakePassStamp();
  ForEachOfList(
      type, subtype, [&](CGameInstance* i) { return Instance_Eligible(i, stamp); },
      [&](CGameInstance* i) { Instance_PerformEvent(i, i, type, subtype); });
}

bool UnderMouse(CGameInstance* i) { return i->CollisionPoint(true, float(MouseX), float(MouseY)); }

// Buttons held (or pressed this step) fire their held events; with none, the
// no-button event on the instances under the mouse.
void HeldBlock() {
  bool none = true;
  for (int32_t b = 1; b <= 3; ++b) {
    // Testing pressed as well as down gives a button that went down and up within one step its
    // held event. Button 2 fires subtype 1 on the instances under the mouse, then 51 globally.
    if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
      Run_MouseInstanceEvent(b - 1);
      Run_MouseEvent(50 + b - 1);
      none = false;
    }
  }
  if (none) Run_MouseInstanceEvent(MOUSE_NO_BUTTON);
}

}  // namespace

void Run_KeyboardEvent(int32_t subtype) { PerformListed(EVENT_KEYBOARD, subtype); }
void Run_KeyPressEvent(int32_t subtype) { PerformListed(EVENT_KEYPRESS, subtype); }
void Run_KeyReleaseEvent(int32_t subtype) { PerformListed(EVENT_KEYRELEASE, subtype); }
void Run_MouseEvent(int32_t subtype) { PerformListed(EVENT_MOUSE, subtype); }

void Run_MouseInstanceEvent(int32_t subtype) {
  const int64_t stamp = Instance_TakePassStamp();
  // Eligibility comes first, so the collision test is spent only on instances that could receive
  // the event.
  ForEachOfList(
      EVENT_MOUSE, subtype, [&](CGameInstance* i) { return Instance_Eligible(i, stamp) && UnderMouse(i); },
      [&](CGameInstance* i) { Instance_PerformEvent(i, i, EVENT_MOUSE, subtype); });
}

void Run_MouseEnterLeave() {
  const int64_t s1 = Instance_TakePassStamp();
  auto update = [&](CGameInstance* i) {
    // The stamp marks the instance done, so a type in both lists updates once.
    Instance_SetCreationStamp(i, s1);
    const int32_t previous = i->m_mouseOver & 3;
    const int32_t current = UnderMouse(i) ? 1 : 2;
    // Bit 1 means over and bit 2 not over; bits 4 and 8 hold the change. Entering goes from 2 to 1
    // and gives 1 | 3 << 2 = 13, which passes the & 5 test; leaving gives 14, which passes & 10.
    // Without a change the upper bits are 0 and neither event fires.
    i->m_mouseOver = current | ((current ^ previous) << 2);
  };
  auto fresh = [&](CGameInstance* i) { return !i->m_marked && !i->m_deactivated && i->m_creationStamp < s1; };
  // Both update walks finish before the first enter or leave event runs, so no handler can affect
  // another instance's hover state for this step.
  ForEachOfList(EVENT_MOUSE, MOUSE_ENTER, fresh, update);
  ForEachOfList(EVENT_MOUSE, MOUSE_LEAVE, fresh, update);
  const int64_t s2 = Instance_TakePassStamp();
  ForEachOfList(
      EVENT_MOUSE, MOUSE_ENTER, [&](CGameInstance* i) { return Instance_Eligible(i, s2) && (i->m_mouseOver & 5) == 5; },
      [&](CGameInstance* i) { Instance_PerformEvent(i, i, EVENT_MOUSE, MOUSE_ENTER); });
  const int64_t s3 = Instance_TakePassStamp();
  ForEachOfList(
      EVENT_MOUSE, MOUSE_LEAVE,
      [&](CGameInstance* i) { return Instance_Eligible(i, s3) && (i->m_mouseOver & 10) == 10; },
      [&](CGameInstance* i) { Instance_PerformEvent(i, i, EVENT_MOUSE, MOUSE_LEAVE); });
}

void HandleKeyboard() {
  bool anyDown = false, anyPressed = false, anyReleased = false;
  // Starting at 8 keeps the keys clear of subtypes 0 and 1, which serve below as "no key" and "any
  // key".
  for (int32_t k = 8; k <= 255; ++k) {
    if (IO_KeyDown(k) || IO_KeyPressed(k)) {
      Run_KeyboardEvent(k);
      if (IO_KeyPressed(k)) {
        Run_KeyPressEvent(k);
        anyPressed = true;
      }
      anyDown = true;
    }
    if (IO_KeyReleased(k)) {
      Run_KeyReleaseEvent(k);
      anyReleased = true;
    }
  }
  // Exactly one of the two subtypes fires for each of the three event types, after all the single
  // keys.
  Run_KeyboardEvent(anyDown ? 1 : 0);
  Run_KeyPressEvent(anyPressed ? 1 : 0);
  Run_KeyReleaseEvent(anyReleased ? 1 : 0);
}

void HandleMouse() {
  CProfileScope profile(PROFILE_MARKER, PROFILE_HANDLE_MOUSE);
  // A hidden window skips the whole phase, gestures and hover updates included.
  if (!Window_Visible) return;
  HandleGestures();
  MouseX = Window_ViewsMouseGetX(0);
  MouseY = Window_ViewsMouseGetY(0);
  // Held events come before the press events here, but after them in version-2 content.
  if (!Run_Version2) HeldBlock();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MouseButtonPressed(b, 0)) continue;
    // Button 1 gives subtype 4 under the mouse, then the shared global press, then 53. Two buttons
    // pressed in one step fire the shared event twice.
    Run_MouseInstanceEvent(3 + b);
    Run_MouseEvent(MOUSE_GLOBAL_PRESS);
    Run_MouseEvent(52 + b);
  }
  if (Run_Version2) HeldBlock();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MouseButtonReleased(b, 0)) continue;
    Run_MouseInstanceEvent(6 + b);
    Run_MouseEvent(MOUSE_GLOBAL_RELEASE);
    Run_MouseEvent(55 + b);
  }
  Run_MouseEnterLeave();
  if (IO_MouseWheelUp(0)) Run_MouseEvent(MOUSE_WHEEL_UP);
  if (IO_MouseWheelDown(0)) Run_MouseEvent(MOUSE_WHEEL_DOWN);
}
