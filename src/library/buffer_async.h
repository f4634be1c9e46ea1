// Asynchronous buffer saves and loads: the calls collect files (alone or in a
// named group) into one request record on the asynchronous request list; the
// step's asynchronous pass does the file work and fires the asynchronous
// event 72 with "id", "status" and "error".
//
// Requests are linked at the tail of the list, so the pass does them, and
// fires their events, in the order the calls made them, and a request does
// its files in the order they were added: of saves to one name, the last
// made is the one the file keeps, and a load made between two saves reads
// what the first wrote.
//
// A save copies its bytes when it is called. A load keeps the buffer's index
// with its serial and looks the buffer up again when the file is read: a
// buffer deleted meanwhile is never written (the status is then 0). Group
// files live in the save-area directory named after the group ("default"
// for single calls); every name goes through the save area's confinement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/async_requests.h"
#include "library/buffer_table.h"
#include "library/builtin_handler.h"

struct SAsyncBufferFile {
  SBufferRef buffer;           // loads
  std::string name;
  std::vector<uint8_t> data;   // saves: the bytes taken at the call
  int32_t size = 0;            // saves: bytes copied; loads: bytes to take (-1 all)
  int32_t offset = 0;          // where in the buffer the bytes came from or go
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
 public:
  // Linked at the tail of the request list with the next request id.
  ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<SAsyncBufferFile> files, std::string group, bool isSave, bool groupFlag);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override = default;
  // The process callback: the whole group's files, then the request is done.
  static void Process(HTTP_REQ_CONTEXT* record);

  std::vector<SAsyncBufferFile> m_Files;  // in the order of the calls
  std::string m_Group;
  bool m_IsSave;
  int32_t m_SaveLoadStatus = 1;  // 0 once any file failed
  int32_t m_Error = 0;
  bool m_GroupFlag;
};

// Makes the request of the collected files (both pending lists are emptied);
// the request id, or -1 when a load group mixes bundle and save-area files.
int32_t Buffer_QueueAsyncRequest(bool isSave, std::vector<SAsyncBufferFile> files, const std::string& group,
                                 bool groupFlag);
// The completion callback: the event map and subtype 72.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex);
// Forgets the pending files, the open group and the group options.
void BufferAsync_Reset();
bool BufferAsync_GroupOpen();

VANTOR_BUILTIN(F_BUFFER_Save_Async);
VANTOR_BUILTIN(F_BUFFER_Load_Async);
VANTOR_BUILTIN(F_BUFFER_Async_Group_Begin);
VANTOR_BUILTIN(F_BUFFER_Async_Group_Option);
VANTOR_BUILTIN(F_BUFFER_Async_Group_End);
