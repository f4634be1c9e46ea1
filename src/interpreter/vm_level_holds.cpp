// The native records script levels hold (see vm_level_holds.h).
#include "interpreter/vm_level_holds.h"

#include "foundation/object.h"
#include "foundation/property_map.h"
#include "interpreter/vm_exceptions.h"

namespace {

int64_t DistanceOf(const SVMFrame* frame, const uint8_t* at) { return (frame->stack + frame->stackSize) - at; }

void Unlink(SVMLevelHold* hold) {
  SVMFrame* frame = hold->frame;
  if (hold->newer) hold->newer->older = hold->older;
  else frame->holds = hold->older;
  if (hold->older) hold->older->newer = hold->newer;
  hold->older = hold->newer = nullptr;
  hold->frame = nullptr;
}

// Gives back the frame's newest hold.
void ReleaseNewest(SVMFrame* frame) {
  SVMLevelHold* hold = frame->holds;
  Unlink(hold);
  hold->release(hold);
}

}  // namespace

void VM_HoldInRunningLevel(SVMLevelHold* hold, void (*release)(SVMLevelHold* hold)) {
  hold->older = hold->newer = nullptr;
  hold->frame = nullptr;
  hold->release = release;
  SVMFrame* frame = VMCurrentFrame;
  if (!frame || !frame->base) return;
  // The built-in call's arguments lie on the running level's stack when
  // code called it; a call from native code made nothing there.
  const uint8_t* at = VMBuiltinArgsEnd;
  if (!at || at < frame->stack || at > frame->base) at = frame->base;
  hold->frame = frame;
  hold->level = DistanceOf(frame, frame->base);
  hold->height = DistanceOf(frame, at);
  hold->older = frame->holds;
  if (frame->holds) frame->holds->newer = hold;
  frame->holds = hold;
}

void VM_LetGoOfHold(SVMLevelHold* hold) {
  if (hold->frame) Unlink(hold);
}

void VM_ReleaseLevelHolds(SVMFrame* frame, const uint8_t* record) {
  const int64_t level = DistanceOf(frame, record);
  while (frame->holds && frame->holds->level == level) ReleaseNewest(frame);
}

namespace {

// Whether the running level's locals hold the value that names hold.
bool InLocals(const SVMFrame* frame, const SVMLevelHold* hold) {
  const CObjectBase* locals = frame->locals;
  if (!locals || !hold->kind) return false;
  auto names = [hold](const SValue& v) { return SValue_Kind(v) == hold->kind && v.v64 == hold->payload; };
  if (locals->m_slots)
    for (uint32_t i = 0; i < locals->m_slotCount; ++i)
      if (names(locals->m_slots[i])) return true;
  bool found = false;
  if (locals->m_pPropertyMap)
    locals->m_pPropertyMap->ForEach([&](const CPropertyMap::Element& e) { found = found || names(*e.v); });
  return found;
}

}  // namespace

void VM_ReleaseHoldsFrom(SVMFrame* frame, int64_t height) {
  // The running level's holds are the newest of the frame.
  if (!frame->base) return;
  const int64_t level = DistanceOf(frame, frame->base);
  SVMLevelHold* hold = frame->holds;
  while (hold && hold->level == level) {
    SVMLevelHold* older = hold->older;
    // A value moved into a local is reached by it until the level ends,
    // whatever the stack's height; one whose place on the stack is cut,
    // and that no local holds, is reached by nothing the level keeps (a
    // copy kept elsewhere reads as a walk that is over).
    if (hold->height >= height && !InLocals(frame, hold)) {
      Unlink(hold);
      hold->release(hold);
    }
    hold = older;
  }
}

void VM_ReleaseFrameHolds(SVMFrame* frame) {
  while (frame->holds) ReleaseNewest(frame);
}
