/*
 * Decides and opens URLs, asks the rating question, converts advertising coordinates, locks the
 * orientation, collects analytics pairs and runs script calls queued by native code. Url_Decide
 * only judges a text and leaves opening to its caller, while Rating_Prompt goes straight to
 * Url_Open after a yes. The callback functions share one queue id under g_callbackMutex: producers
 * append runs of values, and Callbacks_Process takes them off in the same order.
 */
#include "platform/url_services.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/threads.h"
#include "host/url_opener.h"
#include "interpreter/scripts.h"
#include "library/ds_stack_queue.h"
#include "platform/app_delegate.h"
#include "platform/gl_view.h"
#include "platform/ios_services.h"
#include "platform/platform_services.h"

namespace {

TUrlOpener g_opener = nullptr;
std::string g_ratingUrl;
bool g_settingsOrientation[4] = {true, true, true, true};  // landscape, portrait, flipped ones
Mutex g_callbackMutex("comsvnlcallbacks");
int32_t g_callbackQueue = -1;

constexpr size_t kMaxFileUrl = 1024;

}  // namespace

void Url_SetOpener(TUrlOpener opener) { g_opener = opener; }

void Url_Open(const char* url) {
  if (g_opener != nullptr) g_opener(url);
  else Host_OpenURL(url);
}

SUrlDecision Url_Decide(const char* text) {
  if (text == nullptr) text = "";
  const char* colon = std::strchr(text, ':');
  // A colon in second place, as in "c:pic.png", counts as part of a path and not as the end of a
  // protocol, so such text is looked up as a file too.
  if (colon == nullptr || colon == text + 1) {
    // A file of the save area or the bundle.
    const std::string path = LoadSave_FindRegularFile(text);
    if (path.empty())
      return {"",
              "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
              "file."};
    std::string url = "file:/" + path;
    if (url.size() < kMaxFileUrl) return {url, nullptr};
  }
  // Case is ignored, so "FILE:/x" is refused as well. File URLs built above have already been
  // returned and do not meet this test.
  if (strncasecmp(text, "file:/", 6) == 0) return {"", "file URI protocol not support."};
  return {text, nullptr};
}

// The one place that asks the yes/no question of the rating prompt.
static bool AskRatingQuestion(const std::string& text, const char* yes, const char* no) {
  (void)yes;
  (void)no;
  return IOS_ShowQuestion("", text.c_str()) != 0;
}

void Rating_Prompt(const char* text, const char* yes, const char* no, const char* url) {
  std::string message = text ? text : "";
  for (char& c : message)
    if (c == '#') c = '\n';
  // Kept before the question is asked, so Rating_KeptUrl gives it after a no as well.
  g_ratingUrl = url ? url : "";
  if (AskRatingQuestion(message, yes ? yes : "", no ? no : "")) Url_Open(g_ratingUrl.c_str());
}

const std::string& Rating_KeptUrl() { return g_ratingUrl; }

int32_t Ads_GuiToWindow(int32_t value, int32_t window, int32_t gui) {
  // A size of 0 or below makes the scale 1. With window 800 and gui 400, a value of 10 becomes 20;
  // fractions are cut towards zero.
  if (gui <= 0) gui = window;
  if (gui == 0) return value;
  return int32_t(std::trunc(double(window) / double(gui) * double(value)));
}

int32_t Ads_WindowToGui(int32_t value, int32_t window, int32_t gui) {
  if (gui < 0) gui = window;
  if (window == 0) return value;
  return int32_t(std::trunc(double(gui) / double(window) * double(value)));
}

void Orientation_SetSettings(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {
  g_settingsOrientation[0] = landscape;
  g_settingsOrientation[1] = portrait;
  g_settingsOrientation[2] = landscapeFlipped;
  g_settingsOrientation[3] = portraitFlipped;
}

void Orientation_Lock(bool lock) {
  if (lock) {
    int32_t now = CurrentDisplayOrientation();
    IOS_SetAllowedOrientations(now == 0, now == 1, now == 2, now == 3);
  } else {
    IOS_SetAllowedOrientations(g_settingsOrientation[0], g_settingsOrientation[1], g_settingsOrientation[2],
                               g_settingsOrientation[3]);
  }
}

bool Analytics_Pairs(int argc, const SValue* args, std::vector<std::pair<std::string, double>>& pairs) {
  pairs.clear();
  // With 4 arguments only the pair at 1 and 2 is read: at 3 the test 4 < 4 fails.
  for (int i = 1; i + 1 < argc; i += 2) {
    const SValue& key = args[i];
    const SValue& value = args[i + 1];
    if (SValue_Kind(key) != VALUE_STRING || SValue_Kind(value) != VALUE_REAL) {
      pairs.clear();
      return false;
    }
    pairs.emplace_back(key.pRefString && key.pRefString->m_pString ? key.pRefString->m_pString : "", value.val);
  }
  return true;
}

void Callbacks_Lock() { g_callbackMutex.Lock(); }
void Callbacks_Unlock() { g_callbackMutex.Unlock(); }

int32_t Callbacks_QueueId() {
  MutexLock lock(g_callbackMutex);
  // An id whose queue no longer exists is replaced, so callers should ask again and not keep the
  // number.
  if (g_callbackQueue < 0 || DsQueue_Get(g_callbackQueue) == nullptr) g_callbackQueue = DsQueue_Create();
  return g_callbackQueue;
}

void Callbacks_Reset() {
  MutexLock lock(g_callbackMutex);
  g_callbackQueue = -1;
}

namespace {

bool IsIndex(const SValue* value) { return value != nullptr && SValue_Kind(*value) == VALUE_REAL && value->val >= 0; }

}  // namespace

void Callbacks_Process() {
  // Held for the whole pass, scripts included, so producers on other threads wait until it ends.
  MutexLock lock(g_callbackMutex);
  // The queue is found again for every call: a script may change it.
  for (;;) {
    CDsQueue* queue = g_callbackQueue >= 0 ? DsQueue_Get(g_callbackQueue) : nullptr;
    if (queue == nullptr || queue->Empty()) return;
    const SValue* first = queue->Dequeue();
    if (!IsIndex(first)) continue;  // not the start of a call: dropped on its own
    const int32_t script = int32_t(first->val);
    const SValue* count = queue->Dequeue();
    // The size no longer counts the two values just taken. A count of 3 with 2 values left loses
    // the place where the next run starts, so the whole queue is cleared.
    if (!IsIndex(count) || count->val > double(queue->Size())) {
      DebugConsole->Output("Callback to script %d dropped: its arguments are missing\n", script);
      queue->Clear();
      return;
    }
    const int32_t n = int32_t(count->val);
    std::vector<SValue> values;
    values.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      values[size_t(i)] = SValue_MakeUndefined();
      SValue_Copy(values[size_t(i)], *queue->Dequeue());
    }
    // Tested after the values are taken off, so the queue already stands at the next run.
    if (!Script_Exists(script)) {
      DebugConsole->Output("Callback to script %d dropped: no such script\n", script);
      for (SValue& value : values) SValue_Free(value);
      continue;
    }
    SValue result = SValue_MakeUndefined();
    // Points into the vector, so the values are freed only after the script has returned.
    SScriptArguments arguments{n, values.data()};
    if (!Script_Perform(script, nullptr, nullptr, n, &result, &arguments))
      ErrorConsole->Output("Callback to script %d ended with an error\n", script);
    SValue_Free(result);
    for (SValue& value : values) SValue_Free(value);
  }
}
