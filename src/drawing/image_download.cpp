/*
 * Turns a finished transfer's record into the map that reports it, and works out how many bytes of
 * its buffer are body.
 */
#include "drawing/image_download.h"

#include <algorithm>

#include "foundation/async_requests.h"
#include "library/ds_async.h"

int32_t ImageDownload_Finish(HTTP_REQ_CONTEXT* record, int32_t index, int32_t* mapIndex) {
  record->m_pContext = nullptr;
  // Taking the smaller length keeps the count inside the buffer: 101 received into 4096 leaves 100
  // after the next line.
  int32_t count = std::min(record->m_Received, record->m_BufferSize);
  if (count > 0) --count;  // the zero byte after the response
  if (!record->m_pBuffer || record->m_Failed) count = 0;
  const char* url = record->m_URL ? record->m_URL->c_str() : "";
  const char* none = nullptr;
  *mapIndex = DsMap_CreateFromPairsV(4, "filename", 0.0, url, "id", double(index), none, "http_status",
                                     double(record->m_HttpStatus), none, "status", count > 0 ? 0.0 : -1.0, none);
  return count;
}
