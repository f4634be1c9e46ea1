/*
 * Keeps the linked list of asynchronous request records and carries HTTP transfers from start to
 * result. A start function links a new record under the lock, then hands its id to the platform's
 * hook; later reports search the list for that id and fill in status, headers and body. A report
 * whose record has left the list changes nothing. Functions here call one another with the lock
 * held, so "DsMutex" must let its owner take it again.
 */
#include "foundation/async_requests.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/ds_mutex.h"
#include "foundation/memory.h"

HTTP_REQ_CONTEXT* HttpRequest_List = nullptr;

namespace {
constexpr int32_t kHttpBufferSize = 131072;
int32_t g_nextRequestId = 0;
// The list's last record, once an append found it; null when not known.
// Every way out of the list that keeps the record alive puts the record
// before it here, and a record destroyed here leaves it null, so it is
// never a record outside the list.
HTTP_REQ_CONTEXT* g_tail = nullptr;

// Called with the lock held. The remembered tail serves while nothing follows it, otherwise the
// list is walked from the head. An insertion into an empty list leaves the tail unknown, so the
// next append walks and the ones after it do not.
HTTP_REQ_CONTEXT* RequestListEnd() {
  if (HttpRequest_List == nullptr) return g_tail = nullptr;
  if (g_tail == nullptr || g_tail->m_pNext != nullptr) {
    g_tail = HttpRequest_List;
    while (g_tail->m_pNext != nullptr) g_tail = g_tail->m_pNext;
  }
  return g_tail;
}
// Constant-initialised, so hooks registered during static start-up stay.
constinit SHeaderMapHooks g_headerMaps = {};
constinit SHttpTransferHooks g_transfers = {};
}  // namespace

void HttpRequest_SetHeaderMapHooks(const SHeaderMapHooks& hooks) { g_headerMaps = hooks; }

int32_t HttpRequest_PeekNextId() { return g_nextRequestId; }

void HttpRequest_SetTransferHooks(const SHttpTransferHooks& hooks) { g_transfers = hooks; }

void* HTTP_REQ_CONTEXT::operator new(size_t size) { return MemoryManager::Alloc(size, kLoadSaveTag, __LINE__, true); }
void HTTP_REQ_CONTEXT::operator delete(void* block) { MemoryManager::Free(block); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, THttpProcess process, THttpCleanup cleanup,
                                   void* context, bool append) {
  // The record joins the list before its callbacks, URL and id are set; holding the lock to the
  // end keeps other threads from meeting it half filled.
  DsMutexLock lock;
  if (bufferSize > 0) {
    m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(bufferSize), kLoadSaveTag, __LINE__, false));
    std::memset(m_pBuffer, 0xFF, size_t(bufferSize));
  }
  m_BufferSize = bufferSize;
  if (append && HttpRequest_List != nullptr) {
    RequestListEnd()->m_pNext = this;
    g_tail = this;
  } else {
    m_pNext = HttpRequest_List;
    HttpRequest_List = this;
  }
  m_pProcess = process;
  m_pCleanup = cleanup;
  m_pContext = context;
  if (url != nullptr) m_URL = url;
  m_ID = g_nextRequestId++;
  m_HeaderMap = g_headerMaps.create ? g_headerMaps.create() : -1;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  {
    DsMutexLock lock;
    // The list's links are not touched here, so destroying a record that is still linked would
    // leave a dangling pointer in the list.
    if (g_tail == this) g_tail = nullptr;
  }
  MemoryManager::Free(m_pBuffer);
  m_pBuffer = nullptr;
  if (m_HeaderMap != -1) {
    if (g_headerMaps.destroy) g_headerMaps.destroy(m_HeaderMap);
    m_HeaderMap = -1;
  }
}

void HTTP_REQ_CONTEXT::SetResponseHeaders(const char* text) {
  if (text == nullptr || g_headerMaps.add == nullptr) return;
  DsMutexLock lock;
  std::string_view rest = text;
  // A line ends at either \r or \n, so "A: 1\r\nB: 2" gives "A: 1", an empty line and "B: 2";
  // lines without ": " are skipped. The split is at the first ": ", so a value may contain
  // another.
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    g_headerMaps.add(m_HeaderMap, std::string(line.substr(0, colon)).c_str(),
                     std::string(line.substr(colon + 2)).c_str());
  }
}

bool HttpRequest_Unlink(HTTP_REQ_CONTEXT* record) {
  DsMutexLock lock;
  HTTP_REQ_CONTEXT* previous = nullptr;
  for (HTTP_REQ_CONTEXT* at = HttpRequest_List; at != nullptr; previous = at, at = at->m_pNext) {
    if (at == record) {
      HttpRequest_UnlinkAfter(previous, record);
      return true;
    }
  }
  return false;
}

void HttpRequest_UnlinkAfter(HTTP_REQ_CONTEXT* previous, HTTP_REQ_CONTEXT* record) {
  DsMutexLock lock;
  (previous != nullptr ? previous->m_pNext : HttpRequest_List) = record->m_pNext;
  // When the record was alone, previous is null and the tail counts as unknown again.
  if (g_tail == record) g_tail = previous;
  record->m_pNext = nullptr;
}

int32_t LoadSave_HttpGet(const char* url, THttpProcess process, THttpCleanup cleanup, void* context) {
  int32_t id;
  {
    // The id is read before the lock is released, since afterwards another thread may finish and
    // destroy the record. The transfer starts once the record is listed, so even a report made
    // from inside the hook finds it.
    DsMutexLock lock;
    id = (new HTTP_REQ_CONTEXT(url, kHttpBufferSize, process, cleanup, context, false))->m_ID;
  }
  if (g_transfers.get) g_transfers.get(url, id);
  return id;
}

int32_t LoadSave_HttpPost(const char* url, const char* postText, THttpProcess process, THttpCleanup cleanup,
                          void* context) {
  int32_t id;
  {
    DsMutexLock lock;
    id = (new HTTP_REQ_CONTEXT(url, kHttpBufferSize, process, cleanup, context, false))->m_ID;
  }
  if (g_transfers.post) g_transfers.post(url, postText, id);
  return id;
}

int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headerText, const char* body,
                             THttpProcess process, THttpCleanup cleanup, void* context) {
  int32_t id;
  {
    DsMutexLock lock;
    id = (new HTTP_REQ_CONTEXT(url, kHttpBufferSize, process, cleanup, context, false))->m_ID;
  }
  if (g_transfers.request) g_transfers.request(url, method, headerText, body, id);
  return id;
}

void LoadSave_HttpProgress(int32_t id, int32_t contentLength, int32_t bytes) {
  DsMutexLock lock;
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext) {
    if (record->m_ID != id) continue;
    record->m_Status = HTTP_STATUS_PROGRESS;
    // The argument is an increment, not a total: reports of 1000 and 500 bytes leave 1500.
    record->m_Received += bytes;
    record->m_ContentLength = contentLength;
    return;
  }
}

namespace {

void MarkDone(HTTP_REQ_CONTEXT* record, int32_t httpStatus, const char* headerText, const char* finalUrl) {
  record->m_Status = HTTP_STATUS_DONE;
  record->m_HttpStatus = httpStatus;
  record->SetResponseHeaders(headerText);
  if (finalUrl != nullptr) record->m_URL = finalUrl;
}

// The block (length bytes and one more) becomes the record's buffer, ending in a zero byte.
void TakeBody(HTTP_REQ_CONTEXT* record, uint8_t* block, int32_t length) {
  // The body replaces the receive buffer and the count gathered by progress reports. Both sizes
  // include the zero byte, so 5 bytes of body give 6; the callers clamp length below INT32_MAX so
  // that the addition fits.
  MemoryManager::Free(record->m_pBuffer);
  block[length] = 0;
  record->m_pBuffer = block;
  record->m_BufferSize = length + 1;
  record->m_Received = length + 1;
}

}  // namespace

void LoadSave_HttpComplete(const void* data, int32_t httpStatus, const char* headerText, int32_t id, int32_t length,
                           const char* finalUrl) {
  DsMutexLock lock;
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext) {
    if (record->m_ID != id) continue;
    MarkDone(record, httpStatus, headerText, finalUrl);
    // Null data leaves the receive buffer and received count as they were, though the record is
    // done.
    if (data != nullptr) {
      int32_t size = std::clamp(length, 0, INT32_MAX - 1);
      auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(size) + 1, kLoadSaveTag, __LINE__, false));
      std::memcpy(block, data, size_t(size));
      TakeBody(record, block, size);
    }
  }
}

void LoadSave_HttpCompleteTaking(uint8_t* block, int32_t length, int32_t httpStatus, const char* headerText,
                                 int32_t id, const char* finalUrl) {
  DsMutexLock lock;
  length = std::clamp(length, 0, INT32_MAX - 1);
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext) {
    if (record->m_ID != id) continue;
    MarkDone(record, httpStatus, headerText, finalUrl);
    TakeBody(record, block, length);
    // The record now owns the block, so the walk stops: a second record taking it would free it
    // twice.
    return;
  }
  MemoryManager::Free(block);
}

void LoadSave_HttpFailed(const char* description, int32_t httpStatus, int32_t id, const char* finalUrl) {
  // Held across both steps, so that no other thread under the lock sees the record done but not
  // yet marked failed.
  DsMutexLock lock;
  const char* text = description != nullptr ? description : "";
  // The length counts the text's own zero byte and TakeBody adds another: "timeout" passes 8 and
  // leaves m_Received at 9.
  LoadSave_HttpComplete(text, httpStatus, "", id, int32_t(std::strlen(text)) + 1, finalUrl);
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext)
    if (record->m_ID == id) record->m_Failed = true;
}
