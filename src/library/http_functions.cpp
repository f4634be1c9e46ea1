// http_get, http_post_string, http_get_file and http_request, and the
// completion handlers that turn a finished request into its event map.
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library/file_functions.h"

namespace {

constexpr int32_t kHttpEvent = 62;

bool UrlAccepted(const char* url) {
  return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

const char* RecordUrl(const HTTP_REQ_CONTEXT* record) { return record->m_URL ? record->m_URL->c_str() : ""; }

// The received bytes, without the zero byte that closes them.
std::string ReceivedText(const HTTP_REQ_CONTEXT* record) {
  // The count may include the closing zero byte: 6 received bytes "hello\0" give the 5 characters
  // "hello".
  int32_t count = record->m_Received;
  if (record->m_pBuffer == nullptr || count <= 0) return {};
  if (count > record->m_BufferSize) count = record->m_BufferSize;
  const char* bytes = reinterpret_cast<const char*>(record->m_pBuffer);
  // strnlen stops at the first zero byte and looks no further than count, so a body without one is
  // still read within the buffer.
  return std::string(bytes, strnlen(bytes, size_t(count)));
}

// Uses no context, which lets PostBufferResult fall back on it with null. The status is 0 as soon
// as one byte arrived, whatever http_status says.
int32_t PostTextResult(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex) {
  const std::string text = ReceivedText(record);
  // Each map entry is a key, a number and a text. Numeric entries pass this null as their text,
  // textual ones pass 0.0 as their number, and the leading 6 counts the entries.
  const char* none = nullptr;
  *mapIndex = DsMap_CreateFromPairsV(6, "id", double(record->m_ID), none, "url", 0.0, RecordUrl(record), "result",
                                     0.0, text.c_str(), "http_status", double(record->m_HttpStatus), none,
                                     "response_headers", double(record->m_HeaderMap), none, "status",
                                     record->m_Received > 0 ? 0.0 : -1.0, none);
  return kHttpEvent;
}

int32_t PostBufferResult(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex) {
  // The buffer is looked up now: the script may have deleted it meanwhile.
  IBuffer* buffer = Buffer_Get(int32_t(reinterpret_cast<intptr_t>(context)));
  // context holds a buffer index, not an address. With the buffer gone, the response is reported
  // as text instead.
  if (buffer == nullptr) return PostTextResult(record, nullptr, mapIndex);
  const int32_t count =
      record->m_pBuffer != nullptr ? (record->m_Received < record->m_BufferSize ? record->m_Received : record->m_BufferSize) : 0;
  const int32_t start = buffer->m_Position;
  // A body the buffer has no room for, and no memory to grow to, fails the
  // request; the buffer stays as it was.
  bool written = record->m_Received > 0;
  if (count > 0 && int64_t(start) + count <= INT32_MAX) {
    // Grows only when needed: with 16 bytes, start 10 and count 20, the buffer is resized to 30,
    // and "result" then reports position 30.
    if (start + count > buffer->m_Size && !buffer->TryResize(start + count)) {
      written = false;
    } else {
      buffer->m_Position = start;
      buffer->WriteBytes(record->m_pBuffer, 1, count);
      buffer->Seek(BUFFER_SEEK_START, start + count);
    }
  }
  const char* none = nullptr;
  *mapIndex = DsMap_CreateFromPairsV(
      8, "id", double(record->m_ID), none, "url", 0.0, RecordUrl(record), "result", double(buffer->m_Position), none,
      "http_status", double(record->m_HttpStatus), none, "response_headers", double(record->m_HeaderMap), none,
      "contentLength", double(record->m_Received), none, "sizeDownloaded", double(record->m_Received), none, "status",
      written ? 0.0 : -1.0, none);
  return kHttpEvent;
}

// The target of http_get_file: its full path in the save area and the name
// the script gave (which the file layer maps there again).
struct SFileTarget {
  // When empty, nothing is written and the event carries status -1.
  std::string path;
  std::string name;
};

// The target file gets every received byte: the response and the zero byte
// after it, or for a failed transfer the failure's description.
int32_t PostFileResult(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex) {
  auto* target = static_cast<SFileTarget*>(context);
  const std::string* path = target != nullptr ? &target->path : nullptr;
  bool written = false;
  if (path != nullptr && !path->empty()) {
    int32_t count = record->m_Received < record->m_BufferSize ? record->m_Received : record->m_BufferSize;
    if (count < 0 || record->m_pBuffer == nullptr) count = 0;
    // Only the write decides the status: an error page saved with http_status 404 still gives
    // status 0.
    written = LoadSave_WriteFile(target->name.c_str(), record->m_pBuffer, count);
  }
  const char* none = nullptr;
  *mapIndex = DsMap_CreateFromPairsV(6, "id", double(record->m_ID), none, "url", 0.0, RecordUrl(record), "result",
                                     0.0, path != nullptr ? path->c_str() : "", "http_status",
                                     double(record->m_HttpStatus), none, "response_headers",
                                     double(record->m_HeaderMap), none, "status", written ? 0.0 : -1.0, none);
  // path points into target, so it can be freed only after the map is built. Clearing m_pContext
  // then keeps FileCleanup from freeing it a second time.
  delete target;
  record->m_pContext = nullptr;
  return kHttpEvent;
}

// Covers requests whose target PostFileResult has not freed; after that handler m_pContext is null
// and the delete does nothing.
void FileCleanup(HTTP_REQ_CONTEXT* record) {
  delete static_cast<SFileTarget*>(record->m_pContext);
  record->m_pContext = nullptr;
}

// One "key: value\r\n" line per entry of the map, in its order; keys and
// values that are not strings are left out.
std::string HeaderText(int32_t mapId) {
  std::string text;
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(mapId);
  // An id that names no map means no headers, not a failed request.
  if (map == nullptr) return text;
  map->ForEach([&](SDsMapEntry& entry) {
    if (SValue_Kind(entry.key) != VALUE_STRING || SValue_Kind(entry.value) != VALUE_STRING) return;
    const SRefString* key = entry.key.pRefString;
    const SRefString* value = entry.value.pRefString;
    text += key != nullptr && key->m_pString != nullptr ? key->m_pString : "";
    text += ": ";
    text += value != nullptr && value->m_pString != nullptr ? value->m_pString : "";
    text += "\r\n";
  });
  return text;
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_Http_Get, 1) {
  SValue_SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAccepted(url)) return;
  SValue_SetReal(result, LoadSave_HttpGet(url, PostTextResult, nullptr, nullptr));
}

VANTOR_BUILTIN_ARGS(F_Http_PostString, 2) {
  SValue_SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAccepted(url)) return;
  const char* body = Arg_GetString(args, 1);
  const std::string text = body != nullptr ? body : "";
  SValue_SetReal(result, LoadSave_HttpPost(url, text.c_str(), PostTextResult, nullptr, nullptr));
}

VANTOR_BUILTIN_ARGS(F_Http_GetFile, 2) {
  SValue_SetReal(result, -1);
  const char* url = Arg_GetString(args, 0);
  if (!UrlAccepted(url)) return;
  const char* name = Arg_GetString(args, 1);
  // Allocated on the heap because the handler may run after this call has returned. The request's
  // context then owns it, and PostFileResult or FileCleanup frees it.
  auto* target = new SFileTarget{LoadSave_GetSavePath(name), name != nullptr ? name : ""};
  if (!target->path.empty()) File_CreateParentDirectory(target->path);
  SValue_SetReal(result, LoadSave_HttpGet(url, PostFileResult, FileCleanup, target));
}

VANTOR_BUILTIN_ARGS(F_Http_Request, 4) {
  SValue_SetReal(result, -1);
  const char* urlText = Arg_GetString(args, 0);
  const std::string url = urlText != nullptr ? urlText : "";
  const char* methodText = Arg_GetString(args, 1);
  const std::string method = methodText != nullptr ? methodText : "";
  const int32_t headerMap = Arg_GetInt32(args, 2);
  // A string without text is not a body; it goes on to the buffer branch like any other kind.
  const bool textBody = SValue_Kind(args[3]) == VALUE_STRING && args[3].pRefString != nullptr &&
                        args[3].pRefString->m_pString != nullptr;
  const std::string headers = HeaderText(headerMap);
  if (!UrlAccepted(url.c_str())) return;

  std::string body;
  THttpProcess process = PostTextResult;
  void* context = nullptr;
  if (textBody) {
    body = args[3].pRefString->m_pString;
  } else {
    const int32_t index = Arg_GetInt32(args, 3);
    IBuffer* buffer = Buffer_Get(index);
    // The position picks the buffer's role: past 0 its contents are the body and the response
    // comes back as text; at 0 the body is empty and the response is written into the buffer.
    if (buffer != nullptr && buffer->m_Position != 0) {
      const char* bytes = reinterpret_cast<const char*>(buffer->m_pData);
      // The body runs from the buffer's first byte, not from its position, up to the first zero
      // byte or m_Size.
      body.assign(bytes, bytes != nullptr ? strnlen(bytes, size_t(buffer->m_Size > 0 ? buffer->m_Size : 0)) : 0);
    } else if (buffer != nullptr) {
      process = PostBufferResult;
      // The index travels in the pointer, so a buffer deleted before the response is noticed by
      // PostBufferResult's lookup.
      context = reinterpret_cast<void*>(intptr_t(index));
    }
  }
  // No cleanup is passed, since context is null or an index and owns nothing.
  SValue_SetReal(result, LoadSave_HttpRequest(url.c_str(), method.c_str(), headers.c_str(), body.c_str(), process,
                                              nullptr, context));
}
