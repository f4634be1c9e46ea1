// Push and local notifications.
//
// The push queue: events (registration results, remote and local
// notifications) queued from any thread under "PushQMutex", delivered once a
// step, newest first, as asynchronous events of subtype 71 with the map
// "type" ("register", "remote", "local"), "status" and "reg_id", "data" or
// (status 0) "error".
//
// Local notifications are kept in the file "local_notifications.txt" of the
// save area, so a schedule survives the run: one that falls due is queued
// as a local event in whichever run is going then (checked each step), and
// leaves the schedule. Due times are kept to the microsecond on the wall
// clock, which moves with the engine clock during a run (so a stepped clock
// moves it too). The badge number is kept there too. A damaged file is
// set aside (renamed with ".damaged") with a log line and the schedule
// starts empty.
//
// File: "VNTF 2", "badge N", then one line a notification:
// "<due Unix microseconds>\t<message>\t<data>" with '\\', tab and line breaks
// written as \\, \t, \n. A file of the first form ("VNTF 1", due in whole
// Unix seconds) is read as well.
//
// Remote registration is not supported here: registering answers status 0
// with an "error" text. Tests inject remote payloads with
// Push_ReceiveRemoteNotification and tokens with Push_QueueEvent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EPushKind : int32_t { PUSH_REGISTER = 0, PUSH_REMOTE = 1, PUSH_LOCAL = 2 };

// Any thread: prints "Queue PushEvent: type=%d" and links the event at the
// head of the queue.
void Push_QueueEvent(int32_t status, int32_t kind, const char* text);
// The step's asynchronous phase: due local notifications are queued, then
// every queued event is delivered (newest first) through perform, which runs
// the asynchronous event of a subtype with async_load set.
void Push_DispatchEvents(void (*perform)(int32_t subtype));
// Events queued and not delivered.
int32_t Push_QueuedCount();

// A remote notification received (its payload as JSON text): logged, queued
// as a remote event of status 1, and the badge cleared.
void Push_ReceiveRemoteNotification(const char* json);

// Reads the option "EnablePushNotification"; when set, push is enabled and
// remote registration is asked for (answered "not supported").
void Push_SetUp();
void Push_SetEnabled(bool enabled);
bool Push_Enabled();

struct SLocalNotification {
  int64_t due = 0;  // Unix microseconds
  std::string message;
  std::string data;
};
// The schedule of the current save area, in the order scheduled.
const std::vector<SLocalNotification>& Push_LocalNotifications();
// Schedules one delaySeconds from now (and raises the badge).
void Push_ScheduleLocalNotification(double delaySeconds, const char* message, const char* data);
// Cancels the one at that position: false outside the schedule.
bool Push_CancelLocalNotification(int32_t index);
int32_t Push_Badge();
void Push_SetBadge(int32_t badge);
// Forgets what was read (the next use reads the file again), the queue and
// the iteration index. For tests and a new run in the same process.
void Push_Reset();
// Test clock: Unix microseconds; null restores the engine-moved wall clock.
void Push_SetClock(int64_t (*now)());

// The four built-ins, registered after the networking and shader areas.
void InitPushFunctions();
