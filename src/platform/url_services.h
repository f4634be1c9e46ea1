// Opening URLs, the store-rating prompt, the advertising coordinates, the
// orientation lock, analytics pairs and the queue of script calls posted by
// native code. Main thread only, except the callback queue's producers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/value.h"

// Hands a URL to the opener: by default the host's (the desktop's handler, or
// a log line without a window); tests replace it.
using TUrlOpener = void (*)(const char* url);
void Url_SetOpener(TUrlOpener opener);  // null: the host's
void Url_Open(const char* url);

// What url_open does with a script's text.
struct SUrlDecision {
  std::string open;   // the URL to open, empty for none
  const char* error;  // the runtime error to raise, or null
};
SUrlDecision Url_Decide(const char* text);

// The store-rating prompt: there is no store review on this system, so it is
// always the fallback question ('#' as line breaks); yes opens the URL.
void Rating_Prompt(const char* text, const char* yes, const char* no, const char* url);
// The URL the last prompt kept.
const std::string& Rating_KeptUrl();

// GUI units to window pixels for the advertising bridge (a GUI size below 0
// is the window's), and a window width back to GUI units.
int32_t Ads_GuiToWindow(int32_t value, int32_t window, int32_t gui);
int32_t Ads_WindowToGui(int32_t value, int32_t window, int32_t gui);

// The orientations the application's settings allow (recorded by the options
// reader) and the lock of os_lock_orientation.
void Orientation_SetSettings(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void Orientation_Lock(bool lock);

// The pairs of analytics_event_ext's arguments after the name; false when a
// key is not a string or a value not a real (an odd last argument is ignored).
bool Analytics_Pairs(int argc, const SValue* args, std::vector<std::pair<std::string, double>>& pairs);

// The queue of script calls from native code: runs of (script index, count,
// count values). A producer takes the lock around its writes.
void Callbacks_Lock();
void Callbacks_Unlock();
// The queue's id, made on first use (under the lock).
int32_t Callbacks_QueueId();
// Runs the queued calls (the asynchronous pass). A call whose script does not
// exist, or whose values the queue does not hold, is dropped with a log line.
void Callbacks_Process();
// Forgets the queue (a new run).
void Callbacks_Reset();
