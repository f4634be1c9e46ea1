// Asynchronous request records: every operation whose result reaches scripts
// later as an asynchronous event is one record in a global list.
//
// Producers create and update records on any thread; the runner's
// asynchronous pass walks the list once per step, fires the events and
// destroys finished records. Every access to the list and to a record's
// header map happens under "DsMutex" (foundation/ds_mutex.h). Events posted
// with a ready result map are library/async_events.h.
//
// Status: 1 new, 3 in progress (bytes arriving), 7 done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The memory manager's tag for what loads and saves hand on.
inline constexpr const char* kLoadSaveTag = "Files/IO/LoadSave";

constexpr int32_t HTTP_STATUS_NEW = 1;
constexpr int32_t HTTP_STATUS_PROGRESS = 3;
constexpr int32_t HTTP_STATUS_DONE = 7;

class HTTP_REQ_CONTEXT;
// Called when the record is done: sets the async_load map id and answers the
// event subtype to fire (fired when above 59).
using THttpProcess = int32_t (*)(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex);
using THttpCleanup = void (*)(HTTP_REQ_CONTEXT* record);
using THttpPoll = void (*)(HTTP_REQ_CONTEXT* record);

class HTTP_REQ_CONTEXT {
 public:
  // Links the record at the head of the list (with append, at its tail, in
  // constant time), takes the next request id and creates its
  // response-header map.
  // bufferSize > 0 allocates a receive buffer filled with 0xFF.
  HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, THttpProcess process, THttpCleanup cleanup, void* context,
                   bool append);
  // Releases the buffer and destroys the header map. The record must be unlinked.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* block);

  // Adds each "Name: value" line to the header map; the first occurrence of a name wins.
  void SetResponseHeaders(const char* text);

  HTTP_REQ_CONTEXT* m_pNext = nullptr;
  uint8_t m_Active = 1;
  int32_t m_Status = HTTP_STATUS_NEW;
  THttpProcess m_pProcess = nullptr;
  THttpCleanup m_pCleanup = nullptr;
  THttpPoll m_pPoll = nullptr;
  void* m_pContext = nullptr;
  std::optional<std::string> m_URL;  // none for posted events
  int32_t m_ID = 0;
  int32_t m_HttpStatus = 200;
  int32_t m_HeaderMap = -1;  // ds_map id, -1 when none
  int32_t m_Extra = 0;
  uint8_t* m_pBuffer = nullptr;  // memory-manager block
  int32_t m_BufferSize = 0;
  int32_t m_Received = 0;
  int32_t m_ContentLength = -1;
  bool m_Failed = false;  // the transfer failed: the body holds the failure description
  uint32_t m_Pass = 0;    // the last asynchronous pass that polled the record (0: none)
};

// The response-header map of every record (the library's maps), used under "DsMutex".
struct SHeaderMapHooks {
  int32_t (*create)();  // a new empty map's id; unset: -1, the record has no map
  void (*destroy)(int32_t map);  // unset: nothing
  void (*add)(int32_t map, const char* name, const char* value);  // the first of a name wins; unset: nothing
};
void HttpRequest_SetHeaderMapHooks(const SHeaderMapHooks& hooks);
// The platform's transfers, started for a new record's id; unset: none starts.
struct SHttpTransferHooks {
  void (*get)(const char* url, int32_t id);
  void (*post)(const char* url, const char* postText, int32_t id);
  void (*request)(const char* url, const char* method, const char* headerText, const char* body, int32_t id);
};
void HttpRequest_SetTransferHooks(const SHttpTransferHooks& hooks);

// Head of the request list (guarded by "DsMutex").
extern HTTP_REQ_CONTEXT* HttpRequest_List;
// Takes the record out of the list under "DsMutex"; false when it is not there.
bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* record);
// Takes the record out of the list, given the record before it (null: the
// record is the head), under "DsMutex". A record leaves the list only
// through these two or by its destruction (the appends' end of the list is
// kept by them).
void HttpRequest_UnlinkAfter(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* record);
// The id the next record will take (read without taking it).
int32_t HttpRequest_PeekNextId();

// New HTTP records (131072-byte buffer, at the head of the list) whose
// transfer the platform starts; answer the request id.
int32_t LoadSave_HttpGet(const char* url, THttpProcess process, THttpCleanup cleanup, void* context);
int32_t LoadSave_HttpPost(const char* url, const char* postText, THttpProcess process, THttpCleanup cleanup,
                          void* context);
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const char* body,
                             THttpProcess process, THttpCleanup cleanup, void* context);
// Reports from the platform; an id not in the list changes nothing.
void LoadSave_HttpProgress(int32_t id, int32_t contentLength, int32_t bytes);
void LoadSave_HttpComplete(const void* data, int32_t httpStatus, const char* headerText, int32_t id, int32_t length,
                           const char* finalUrl);
// As LoadSave_HttpComplete, handing over the body in a memory-manager block
// of at least length + 1 bytes, which becomes the record's buffer without a
// copy (freed when no record has the id).
void LoadSave_HttpCompleteTaking(uint8_t* block, int32_t length, int32_t httpStatus, const char* headerText,
                                 int32_t id, const char* finalUrl);
// A failed transfer: completes as LoadSave_HttpComplete with the description
// (and its terminating zero byte) as body and marks the record failed.
void LoadSave_HttpFailed(const char* description, int32_t httpStatus, int32_t id, const char* finalUrl);
