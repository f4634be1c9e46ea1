// Native records that a script level holds for a value on its operand
// stack (a for-in loop's walk): each is given back when the stack place it
// was made at is given up, however that happens. Its level ends (a return,
// an exit, an exception passing through, the frame's end after an error or
// by the debugger's evaluation) or an exception's delivery cuts the level's
// stack back past the height it was made at. Its owner may give it back
// sooner (the value dropped from the stack, the loop's own end), and then
// lets it go here.
//
// One rule for every exit: the frame keeps its holds in a list, newest
// first, and whatever ends a level or cuts its stack looks at the newest
// ones only (a level's holds are the newest of its frame while it runs).
#pragma once

#include <cstdint>

#include "interpreter/vm_frame.h"

struct SVMLevelHold {
  SVMLevelHold* older = nullptr;
  SVMLevelHold* newer = nullptr;
  SVMFrame* frame = nullptr;  // null: held by no level (made outside a run)
  int64_t level = 0;          // its level's call record, as a distance from the stack's top end
  int64_t height = 0;         // where the stack stood when it was made, the same way
  // The payload of the value (of kind kind) that names the record, which
  // its level's code may move off the stack into a local.
  int64_t payload = 0;
  uint32_t kind = 0;
  void (*release)(SVMLevelHold* hold) = nullptr;
};

// Hands hold to the running level of the running frame, made where the
// arguments of the running built-in call end (else at the level's base);
// release gives the record back when the level lets it go. Outside a run
// the hold is held by no level.
void VM_HoldInRunningLevel(SVMLevelHold* hold, void (*release)(SVMLevelHold* hold));
// The owner gave the record back itself: its level forgets it.
void VM_LetGoOfHold(SVMLevelHold* hold);

// A level leaves (its call record at record): the holds it made go.
void VM_ReleaseLevelHolds(SVMFrame* frame, const uint8_t* record);
// An exception's delivery cuts the running level's stack back to height (a
// distance from the top end): the holds it made at that height or deeper go,
// but for those whose value the level keeps in a local (a loop's iterator
// moved off the stack), which live while the local can reach them: the
// level's end gives them back.
void VM_ReleaseHoldsFrom(SVMFrame* frame, int64_t height);
// The frame's run ends: every hold it has goes.
void VM_ReleaseFrameHolds(SVMFrame* frame);
