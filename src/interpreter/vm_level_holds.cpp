// The native records script levels hold (see vm_level_holds.h).
#include "interpreter/vm_level_holds.h"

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

void VM_ReleaseHoldsFrom(SVMFrame* frame, int64_t height) {
  // The running level's (a record moved off the stack into a variable and
  // then another made higher may hide an older one deeper: that one goes
  // with its level).
  if (!frame->base) return;
  const int64_t level = DistanceOf(frame, frame->base);
  while (frame->holds && frame->holds->level == level && frame->holds->height >= height) ReleaseNewest(frame);
}

void VM_ReleaseFrameHolds(SVMFrame* frame) {
  while (frame->holds) ReleaseNewest(frame);
}
