/*
 * Turns push traffic into the scripts' asynchronous events and keeps a list of local notifications
 * that outlives the run. Scheduling, cancelling, delivery and badge changes each rewrite a text
 * file in the save area. A dispatch first moves the notifications that have fallen due to the
 * event list, which registration results and remote messages also join, then empties that list and
 * performs one event per entry. Only the event list is guarded by a mutex; the schedule and the
 * scripts' listing position rely on being used from one thread.
 */
#include "platform/push_notifications.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "foundation/area_walk.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/ds_mutex.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/save_file_replace.h"
#include "foundation/threads.h"
#include "foundation/timing.h"
#include "library/builtin_handler.h"
#include "library/dates.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library/ds_map_functions.h"
#include "library/library_services.h"
#include "platform/ios_options.h"

namespace {

// One queued event, owned by the list: Push_QueueEvent allocates it, and Push_DispatchEvents or
// Push_Reset deletes it.
struct SPushEvent {
  SPushEvent* next;
  int32_t status;
  int32_t kind;
  std::string text;
  bool hasText;
};

// Created on first use and never destroyed, so it can be locked during start-up and shutdown
// alike.
Mutex& PushQMutex() {
  static Mutex* mutex = new Mutex("PushQMutex");
  return *mutex;
}
SPushEvent* g_pushEvents = nullptr;  // newest first
// Gates only the scripts' push_local_notification; queueing, dispatch and the C++ scheduling call
// do not look at it.
bool g_enabled = false;
// Position last asked for by the scripts' listing. At -1 a "next" call without a "first" starts at
// position 0.
int32_t g_iteration = -1;
int64_t (*g_clock)() = nullptr;

const char* const kFileName = "local_notifications.txt";
const char* const kKindNames[] = {"register", "remote", "local"};

// The schedule as read from the save area it belongs to.
struct SSchedule {
  // Set once a load has been tried, even if there was no file or a damaged one, so the disk is not
  // read again on each call.
  bool read = false;
  // The folder the items came from: a different current folder forces a reload, and Save does
  // nothing while this is empty.
  std::string folder;
  std::vector<SLocalNotification> items;
  int32_t badge = 0;
};
SSchedule& Schedule() {
  static SSchedule* schedule = new SSchedule();
  return *schedule;
}

// The notifications' clock, in Unix microseconds: the wall clock when the
// run's engine clock started, moved on by the engine clock since. A stepped
// engine clock (vantor --fake-clock) moves it as it moves the game.
int64_t NotificationNow() {
  if (g_clock) return g_clock();
  static int64_t origin = INT64_MIN, wallAtOrigin = 0;
  // The starting value of origin makes the first call sample the wall clock; a new engine origin
  // samples it again. Subtracting the engine time keeps the sum right: wall 5000000 at engine time
  // 200000 stores 4800000, and at engine time 300000 the result is 5100000.
  if (Timing_Origin() != origin) {
    origin = Timing_Origin();
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    wallAtOrigin = int64_t(wall.tv_sec) * 1000000 + wall.tv_nsec / 1000 - Timing_Time();
  }
  return wallAtOrigin + Timing_Time();
}

std::string SaveFolder() {
  const char* prefix = Platform_GetSavePrefix();
  return prefix ? prefix : "";
}

// Tabs separate the fields and line ends the records, so neither may appear raw in a text. A tab
// is written as a backslash and a "t", and the backslash itself is doubled so that Unescape can
// tell them apart.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses Escape. A lone backslash at the end or an unknown escape returns false, which makes
// Parse refuse the whole file.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

// Accepts an optional minus and decimal digits only; spaces, a plus sign or a lone minus fail. The
// value is written only on success.
bool ReadWholeNumber(const std::string& text, int64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -v : v;
  return true;
}

// Parses the file's text; false for anything but a whole, well-formed file.
bool Parse(const std::string& text, SSchedule& schedule) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || (line != "VNTF 1" && line != "VNTF 2")) return false;
  // The first form kept whole seconds.
  const int64_t unit = line == "VNTF 1" ? 1000000 : 1;
  if (!std::getline(lines, line) || line.compare(0, 6, "badge ") != 0) return false;
  int64_t badge = 0;
  if (!ReadWholeNumber(line.substr(6), badge) || badge < 0 || badge > INT32_MAX) return false;
  schedule.badge = int32_t(badge);
  bool ended = false;
  while (std::getline(lines, line)) {
    // A notification line holds two tabs, so it can't be mistaken for this marker, even with the
    // message "end".
    if (line == "end") {
      ended = true;
      break;
    }
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    // Exactly two tabs are required: due time, message, data.
    if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos) return false;
    SLocalNotification item;
    if (!ReadWholeNumber(line.substr(0, tab1), item.due)) return false;
    // Checked before the multiplication, which could otherwise overflow. In the first form a due
    // time of 1700000000 becomes 1700000000000000 microseconds.
    if (item.due > INT64_MAX / unit || item.due < INT64_MIN / unit) return false;
    item.due *= unit;
    if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), item.message)) return false;
    if (!Unescape(line.substr(tab2 + 1), item.data)) return false;
    schedule.items.push_back(std::move(item));
  }
  // The closing line tells a whole file from a cut one.
  return ended && !std::getline(lines, line);
}

// Gives access to the schedule, reading it on first use or when the save folder has changed.
// Callers alter the returned object in place and then call Save, or the change is lost at the next
// load.
SSchedule& Loaded() {
  SSchedule& schedule = Schedule();
  const std::string folder = SaveFolder();
  if (schedule.read && schedule.folder == folder) return schedule;
  schedule = SSchedule();
  schedule.read = true;
  schedule.folder = folder;
  if (folder.empty()) return schedule;
  const std::string path = folder + kFileName;
  // Read by the file layer's rule: a fifo or device there is passed over.
  if (!LoadSave_IsRegularFile(path)) return schedule;
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &length);
  const std::string text = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : "";
  MemoryManager::Free(bytes);
  // Parse can fail after filling in some items, so it works on a separate object and the live
  // schedule takes the result only on success.
  SSchedule parsed;
  if (bytes == nullptr || !Parse(text, parsed)) {
    // Renaming keeps the damaged contents; otherwise the next Save would replace them with the new
    // schedule.
    const std::string aside = path + ".damaged";
    Area_Rename(path.c_str(), aside.c_str());
    ErrorConsole->Output("Local notifications file %s is damaged: set aside as %s, no notifications scheduled\n",
                         path.c_str(), aside.c_str());
    return schedule;
  }
  schedule.items = std::move(parsed.items);
  schedule.badge = parsed.badge;
  return schedule;
}

// Writes the whole schedule in the newer form, with due times in microseconds. A failed write is
// only reported: the schedule in memory stays in use, and the next change tries again.
void Save(const SSchedule& schedule) {
  if (schedule.folder.empty()) return;
  std::ostringstream out;
  out << "VNTF 2\nbadge " << schedule.badge << "\n";
  for (const SLocalNotification& item : schedule.items)
    out << item.due << '\t' << Escape(item.message) << '\t' << Escape(item.data) << '\n';
  out << "end\n";
  const std::string text = out.str();
  // The save area's whole-or-nothing write (its folder made as needed): a
  // fifo or device at the name fails the write at once.
  if (!LoadSave_ReplaceSaveFile(kFileName, text.data(), int64_t(text.size())))
    ErrorConsole->Output("Local notifications could not be written to %s%s\n", schedule.folder.c_str(), kFileName);
}

// Queues every notification that has fallen due, in the order scheduled.
void QueueDue() {
  SSchedule& schedule = Loaded();
  if (schedule.items.empty()) return;
  const int64_t now = NotificationNow();
  bool changed = false;
  // The index stays put after an erase because the next item has moved into its place. With due
  // times 5, 9, 3 and now at 5, the first and third are queued and 9 remains.
  for (size_t i = 0; i < schedule.items.size();) {
    if (schedule.items[i].due <= now) {
      Push_QueueEvent(1, PUSH_LOCAL, schedule.items[i].data.c_str());
      schedule.items.erase(schedule.items.begin() + std::ptrdiff_t(i));
      changed = true;
    } else {
      ++i;
    }
  }
  if (changed) {
    schedule.badge = 0;  // a notification received clears the badge
    Save(schedule);
  }
}

// The listing's look-up: the position, or -1 outside the schedule; fills the map.
int32_t LookUp(int32_t position, int32_t map) {
  const std::vector<SLocalNotification>& items = Loaded().items;
  if (position < 0 || position >= int32_t(items.size())) return -1;
  // A negative map id asks for the position alone.
  if (map >= 0) {
    DsMap_AddStringById(map, "message", items[size_t(position)].message.c_str());
    DsMap_AddStringById(map, "data", items[size_t(position)].data.c_str());
  }
  return position;
}

// Empties the script's map through the ds_map_clear built-in, so a look-up past the end leaves no
// keys from the previous notification behind.
void ClearMap(int32_t map) {
  if (map < 0) return;
  SValue argument{};
  SValue_SetReal(argument, double(map));
  SValue none{};
  F_DS_Map_Clear(none, nullptr, nullptr, 1, &argument);
}

VANTOR_BUILTIN_ARGS(F_PushLocalNotification, 4) {
  SValue_SetReal(result, 0.0);
  const double fireTime = Arg_GetReal(args, 0);
  if (!g_enabled) {
    DebugConsole->Output("Push notifications have not been enabled\n");
    return;
  }
  // Dates count in days, so a fire time 0.25 ahead gives 21600 seconds.
  double delay = (fireTime - Date_Current()) * 86400.0;
  // Written as a negated test so that NaN, like a time already past, becomes 0. The upper limit
  // keeps the conversion to int32_t in range.
  if (!(delay > 0)) delay = 0;
  if (delay > double(INT32_MAX)) delay = double(INT32_MAX);
  const int32_t seconds = int32_t(delay);
  DebugConsole->Output("Scheduled local notification in %d seconds\n", seconds);
  Arg_GetString(args, 1);  // the title: not shown on this platform
  const char* message = Arg_GetString(args, 2);
  const char* data = Arg_GetString(args, 3);
  Push_ScheduleLocalNotification(delay, message, data);
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN_ARGS(F_PushGetFirstLocalNotification, 1) {
  SValue_SetReal(result, -1.0);
  const int32_t map = Arg_GetInt32(args, 0);
  ClearMap(map);
  // Restarts the listing. With two notifications, "first" returns 0, "next" returns 1 and a
  // further "next" returns -1.
  g_iteration = 0;
  SValue_SetReal(result, double(LookUp(0, map)));
}
VANTOR_BUILTIN_ARGS(F_PushGetNextLocalNotification, 1) {
  SValue_SetReal(result, -1.0);
  const int32_t map = Arg_GetInt32(args, 0);
  ClearMap(map);
  const int32_t position = ++g_iteration;
  SValue_SetReal(result, double(LookUp(position, map)));
}
VANTOR_BUILTIN_ARGS(F_PushCancelLocalNotification, 1) {
  const bool cancelled = Push_CancelLocalNotification(Arg_GetInt32(args, 0));
  // Later items move down one place after a cancel. Cancelling position 1 while the listing stands
  // there steps back to 0, so "next" returns the item that has just moved into position 1.
  if (cancelled) --g_iteration;
  SValue_SetReal(result, cancelled ? 1.0 : 0.0);
}

}  // namespace

void Push_QueueEvent(int32_t status, int32_t kind, const char* text) {
  DebugConsole->Output("Queue PushEvent: type=%d\n", kind);
  SPushEvent* event = new SPushEvent{nullptr, status, kind, text ? text : "", text != nullptr};
  // The event is built before locking, so the mutex is held only while it is linked in.
  MutexLock lock(PushQMutex());
  event->next = g_pushEvents;
  g_pushEvents = event;
}

void Push_DispatchEvents(void (*perform)(int32_t subtype)) {
  // Runs before the list is taken, so notifications that are due go out in this same pass.
  QueueDue();
  SPushEvent* taken;
  {
    // Detaching the whole list lets the events run without holding the queue's mutex. Anything
    // queued meanwhile waits for the next dispatch.
    MutexLock lock(PushQMutex());
    taken = g_pushEvents;
    g_pushEvents = nullptr;
  }
  if (!taken) return;
  DebugConsole->Output("dispatching push events...\n");
  DsMutexLock lock;
  // Walks from the newest entry: events queued as A, B are performed as B, A.
  while (taken) {
    SPushEvent* event = taken;
    taken = event->next;
    // The status is tested first, so a failed registration puts its text under "error" rather than
    // "reg_id". A kind outside the name table gets an empty type instead of reading past its end.
    const char* key = event->status == 0 ? "error" : event->kind == PUSH_REGISTER ? "reg_id" : "data";
    const char* kind = event->kind >= 0 && event->kind <= 2 ? kKindNames[event->kind] : "";
    Async_LoadMap = DsMap_CreateFromPairsV(3, "type", 0.0, kind, "status", double(event->status),
                                           static_cast<const char*>(nullptr), key, 0.0, event->text.c_str());
    if (perform) perform(71);
    // The map lives only for the one event; scripts must copy what they need from it. The id then
    // returns to -1 so no later code sees a stale map.
    if (Async_LoadMap >= 0) DsMap_DestroyById(Async_LoadMap);
    Async_LoadMap = -1;
    delete event;
  }
}

int32_t Push_QueuedCount() {
  MutexLock lock(PushQMutex());
  int32_t count = 0;
  for (SPushEvent* event = g_pushEvents; event; event = event->next) ++count;
  return count;
}

// Only ever turns the flag on; SetupPushNotifications clears it first, so a missing or empty
// option leaves push disabled.
void Push_SetUp() {
  std::string value;
  if (!IOS_GetOption("EnablePushNotification", value) || value.empty()) return;
  DebugConsole->Output("Enabled push notifications\n");
  g_enabled = true;
  // Remote notifications need a push service this platform does not have.
  Push_QueueEvent(0, PUSH_REGISTER, "remote notifications are not supported on this platform");
}

// A null payload is delivered as empty text, and receipt clears the badge, as it does for a local
// notification.
void Push_ReceiveRemoteNotification(const char* json) {
  DebugConsole->Output("---Received Remote Notification\n");
  Push_QueueEvent(1, PUSH_REMOTE, json ? json : "");
  Push_SetBadge(0);
}

void Push_SetEnabled(bool enabled) { g_enabled = enabled; }
bool Push_Enabled() { return g_enabled; }

// The reference points into the live schedule: scheduling, cancelling or dispatching can change it
// or invalidate its elements.
const std::vector<SLocalNotification>& Push_LocalNotifications() { return Loaded().items; }

// Repeats the limits because C++ callers can come here directly. A delay of 1.5 seconds is due
// 1500000 microseconds from now, and the largest delay still fits easily in 64 bits. Null texts
// are stored as empty.
void Push_ScheduleLocalNotification(double delaySeconds, const char* message, const char* data) {
  if (!(delaySeconds > 0)) delaySeconds = 0;
  if (delaySeconds > double(INT32_MAX)) delaySeconds = double(INT32_MAX);
  DebugConsole->Output("Post Local Notification in %d seconds:%s\n", int32_t(delaySeconds), message ? message : "");
  SSchedule& schedule = Loaded();
  SLocalNotification item;
  // The whole delay, to the microsecond: the printed seconds are only a trace.
  item.due = NotificationNow() + std::llround(delaySeconds * 1e6);
  item.message = message ? message : "";
  item.data = data ? data : "";
  schedule.items.push_back(std::move(item));
  ++schedule.badge;
  Save(schedule);
}

// The index is the position the listing returns, valid only until the schedule next changes. The
// badge is left as it was.
bool Push_CancelLocalNotification(int32_t index) {
  SSchedule& schedule = Loaded();
  if (index < 0 || index >= int32_t(schedule.items.size())) return false;
  schedule.items.erase(schedule.items.begin() + index);
  Save(schedule);
  return true;
}

int32_t Push_Badge() { return Loaded().badge; }

void Push_SetBadge(int32_t badge) {
  SSchedule& schedule = Loaded();
  schedule.badge = badge;
  Save(schedule);
}

// Drops the state in memory without touching the file, so the next use reads the schedule from
// disk again. Queued events are deleted unperformed, and a clock set through Push_SetClock stays.
void Push_Reset() {
  Schedule() = SSchedule();
  g_iteration = -1;
  g_enabled = false;
  MutexLock lock(PushQMutex());
  while (g_pushEvents) {
    SPushEvent* event = g_pushEvents;
    g_pushEvents = event->next;
    delete event;
  }
}

// The replacement must return Unix microseconds, the unit of the stored due times; null brings
// back the normal clock.
void Push_SetClock(int64_t (*now)()) { g_clock = now; }

void InitPushFunctions() {
  // The argument counts must match those given to VANTOR_BUILTIN_ARGS above.
  static const SBuiltinRow kRows[] = {
      {"push_local_notification", F_PushLocalNotification, 4},
      {"push_get_first_local_notification", F_PushGetFirstLocalNotification, 1},
      {"push_get_next_local_notification", F_PushGetNextLocalNotification, 1},
      {"push_cancel_local_notification", F_PushCancelLocalNotification, 1},
  };
  Code_Function_RegisterRows(kRows, sizeof kRows / sizeof kRows[0]);
}
