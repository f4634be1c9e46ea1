// The event passes of the step: step, alarms, timelines, motion, the other
// events, and the asynchronous pass with its event dispatch.
#pragma once

#include <cstdint>

// Event (3, subtype) on every eligible instance of the object types that
// have it: 0 Step, 1 Begin Step, 2 End Step.
void HandleStep(int32_t subtype);
// Counts the alarms down; an alarm that reaches 0 fires its event.
void HandleAlarm();
// Advances the running timelines and performs the moments they pass.
void HandleTimelines();
// Friction, gravity, paths (with End Of Path) and positions; true when the
// room's physics world stepped instead.
bool HandleInstanceMovement(bool anyPath);
// Outside Room, Intersect Boundary, Outside View and Boundary View.
void HandleOther();
// Event (7, subtype) for the asynchronous subtypes on every eligible instance.
void PerformAsyncEvent(int32_t subtype);
// The Networking event (other 68) on every instance that has it, at once:
// always with the instance's own object (data), else as its event.
void PerformNetworkingEvent(bool always);
// Delivers the finished asynchronous requests and the progress of running ones.
void HandleAsync();
