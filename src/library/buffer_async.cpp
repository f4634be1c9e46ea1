/*
 * Collects buffer saves and loads from script calls and carries them out later as one request. The
 * built-ins add files to the shared Pending() state; outside a group a call is queued at once,
 * inside one the files wait for F_BUFFER_Async_Group_End. Either way MakeRequest creates the
 * record, Process does its file work when polled, and AsyncSaveLoad_Complete turns the outcome
 * into an event map. Pending() is a plain static without a lock, so its callers have to share one
 * thread.
 */
#include "library/buffer_async.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/save_file_replace.h"
#include "interpreter/vm_error.h"
#include "library/buffer.h"
#include "library/buffer_files.h"
#include "library/ds_async.h"

namespace {

constexpr int32_t kSaveLoadEvent = 72;

struct SPending {
  std::vector<SAsyncBufferFile> saves;  // in the order of the calls
  std::vector<SAsyncBufferFile> loads;
  // Set from group begin to group end; while it has a value, saves and loads are only collected.
  std::optional<std::string> group;
  // Kept group options; none of them changes what the saves and loads do.
  std::string subtitle;
  bool showDialog = false;
  std::vector<std::string> rememberedNames;
  int32_t savePadIndex = 0;
  int32_t saveSlotSize = 0;
  int32_t outOfSpaceMessage = 0;
};

SPending& Pending() {
  static SPending pending;
  return pending;
}

int32_t MakeRequest(std::vector<SAsyncBufferFile> files, const std::string& group, bool isSave, bool groupFlag) {
  // The pointer is not kept here because the constructor links the record into the request list;
  // callers need only the id.
  return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(files), group, isSave, groupFlag))->m_ID;
}

int32_t QueueSaves(const std::string& group, bool groupFlag) {
  // The files are moved out first, and the clear then gives the moved-from list a definite empty
  // state.
  std::vector<SAsyncBufferFile> files = std::move(Pending().saves);
  Pending().saves.clear();
  Pending().loads.clear();
  return MakeRequest(std::move(files), group, true, groupFlag);
}

// The first of the four places a load looks that holds the file, read whole.
uint8_t* ReadLoadFile(const std::string& group, const std::string& name, int64_t& length) {
  // The file in the group's directory wins over one with the plain name: for group "default" and
  // name "a.dat", "default/a.dat" is tried before "a.dat". The caller frees the returned block
  // with MemoryManager::Free.
  const std::string grouped = group + "/" + name;
  if (uint8_t* data = LoadSave_ReadFoundFile(grouped.c_str(), &length)) return data;
  return LoadSave_ReadFoundFile(name.c_str(), &length);
}

bool LoadOne(const std::string& group, const SAsyncBufferFile& file) {
  int64_t length = 0;
  uint8_t* data = ReadLoadFile(group, file.name, length);
  if (data == nullptr) return false;
  // CopyFromMemory takes a 32-bit length, so a longer file counts as failed instead of having its
  // length cut by the cast.
  bool ok = length <= INT32_MAX;
  // The buffer of the call, if it still lives: a deleted one (or whatever
  // took its slot since) is never written.
  IBuffer* buffer = Buffer_Resolve(file.buffer);
  if (buffer == nullptr) ok = false;
  // An empty file succeeds without touching the buffer. A negative offset is raised to 0, a
  // negative file.size takes the whole file, and the buffer may grow to hold it.
  if (ok && length > 0)
    buffer->CopyFromMemory(data, int32_t(length), 0, file.size, std::max(file.offset, 0), true, false, false);
  MemoryManager::Free(data);
  return ok;
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<SAsyncBufferFile> files, std::string group,
                                                         bool isSave, bool groupFlag)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Complete, nullptr, nullptr, true),
      m_Files(std::move(files)),
      m_Group(std::move(group)),
      m_IsSave(isSave),
      m_GroupFlag(groupFlag) {
  // Construction does no file work; that waits until the list calls this callback.
  m_pPoll = Process;
}

// The cast relies on this callback being installed only by the constructor of
// ASYNC_SAVE_LOAD_REQ_CONTEXT.
void ASYNC_SAVE_LOAD_REQ_CONTEXT::Process(HTTP_REQ_CONTEXT* record) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  // Keeps a further poll of a finished request from doing its files again.
  if (request->m_Status == HTTP_STATUS_DONE) return;
  for (const SAsyncBufferFile& file : request->m_Files) {
    bool ok;
    if (request->m_IsSave) {
      const std::string name = request->m_Group + "/" + file.name;
      ok = LoadSave_ReplaceSaveFile(name.c_str(), file.data.data(), int64_t(file.data.size()));
    } else {
      ok = LoadOne(request->m_Group, file);
    }
    // One failure marks the whole request, yet the remaining files are still handled.
    if (!ok) request->m_SaveLoadStatus = 0;
  }
  request->m_Status = HTTP_STATUS_DONE;
}

int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* record, void*, int32_t* mapIndex) {
  auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
  const SDsPair pairs[] = {{"id", double(request->m_ID), nullptr},
                           {"status", double(request->m_SaveLoadStatus), nullptr},
                           {"error", double(request->m_Error), nullptr}};
  // The count has to match the number of entries in pairs.
  const int32_t map = DsMap_CreateFromPairs(pairs, 3);
  if (mapIndex != nullptr) *mapIndex = map;
  return kSaveLoadEvent;
}

int32_t Buffer_QueueAsyncRequest(bool isSave, std::vector<SAsyncBufferFile> files, const std::string& group,
                                 bool groupFlag) {
  // Callers move their files out of the pending lists before this point, so clearing loses nothing
  // of this request.
  Pending().saves.clear();
  Pending().loads.clear();
  if (!isSave) {
    int32_t inBundle = 0;
    for (const SAsyncBufferFile& file : files) {
      DebugConsole->Output("LOAD: checking file %s\n", file.name.c_str());
      if (!LoadSave_FindRegularFile(file.name.c_str(), EFileAreas::kBundle).empty()) ++inBundle;
    }
    DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", int32_t(files.size()), inBundle);
    // Of three files, one or two in the bundle are refused, while none or all three pass. A file
    // found nowhere counts as not in the bundle.
    if (inBundle > 0 && inBundle < int32_t(files.size())) {
      VM_Error("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  return MakeRequest(std::move(files), group, isSave, groupFlag);
}

// Assigning a fresh object also drops the group options, which ending a group leaves in place.
void BufferAsync_Reset() { Pending() = SPending(); }

bool BufferAsync_GroupOpen() { return Pending().group.has_value(); }

VANTOR_BUILTIN_ARGS(F_BUFFER_Save_Async, 4) {
  // Early returns leave this -1 as the answer, and so does a call inside a group, where the id
  // comes from the group's end.
  SValue_SetReal(result, -1);
  const char* name = Arg_GetString(args, 1);
  const int32_t index = Arg_GetInt32(args, 0);
  int32_t offset = Arg_GetInt32(args, 2);
  int32_t size = Arg_GetInt32(args, 3);
  if (!Pending().loads.empty()) VM_Error("mixing async save and loads in the same group");
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Error_ShowRuntime("Illegal Buffer Index", false);
    return;
  }
  if (name == nullptr) return;
  // Only bytes of the buffer: the range is cut to it.
  if (buffer->m_Size < 1) {
    // An empty buffer still queues a save, of 0 bytes.
    offset = 0, size = 0;
  } else {
    // At size 10, offset 8 with size 5 or -1 saves the last 2 bytes, and offset 20 is pulled back
    // to 9.
    offset = std::clamp(offset, 0, buffer->m_Size - 1);
    if (size < 0) size = buffer->m_Size;
    size = std::min(size, buffer->m_Size - offset);
  }
  SAsyncBufferFile file;
  file.name = name;
  file.data.assign(buffer->m_pData + offset, buffer->m_pData + offset + size);
  file.size = size;
  file.offset = offset;
  Pending().saves.push_back(std::move(file));
  if (Pending().group) return;
  SValue_SetReal(result, QueueSaves("default", false));
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Load_Async, 4) {
  SValue_SetReal(result, -1);
  const char* name = Arg_GetString(args, 1);
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 3);
  if (!Pending().saves.empty()) {
    VM_Error("mixing async save and loads in the same group");
    return;
  }
  if (Buffer_Get(index) == nullptr) {
    Error_ShowRuntime("Illegal Buffer Index", false);
    return;
  }
  if (name == nullptr) return;
  SAsyncBufferFile file;
  file.buffer = Buffer_Ref(index);
  file.name = name;
  // Size and offset are stored unchecked, since the length of the file is not known until Process
  // reads it.
  file.size = size;
  file.offset = offset;
  Pending().loads.push_back(std::move(file));
  if (Pending().group) return;
  // Moved into a local list because Buffer_QueueAsyncRequest clears the pending ones.
  std::vector<SAsyncBufferFile> files = std::move(Pending().loads);
  SValue_SetReal(result, Buffer_QueueAsyncRequest(false, std::move(files), "default", false));
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Async_Group_Begin, 1) {
  SValue_SetReal(result, 0);
  if (Pending().group) {
    VM_Error("only one buffer group at a time");
    return;
  }
  const char* name = Arg_GetString(args, 0);
  if (name == nullptr) return;
  // The name becomes the directory part of "group/name", so a slash in it would point to a
  // different directory level.
  if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
    VM_Error("Group name should not contain whitespace or slash characters.");
    return;
  }
  Pending().group = name;
}

// Answers 1 only for the title and dialog options; the others are stored with an answer of 0. No
// open group is needed, and a later call overwrites the earlier value, except for "temprloc",
// which adds to a list.
VANTOR_BUILTIN_ARGS(F_BUFFER_Async_Group_Option, 2) {
  SValue_SetReal(result, 0);
  const char* option = Arg_GetString(args, 0);
  if (option == nullptr) return;
  SPending& pending = Pending();
  // The view makes == compare characters; on the bare pointers it would compare addresses.
  const std::string_view name = option;
  if (name == "subtitle" || name == "slottitle") {
    const char* text = Arg_GetString(args, 1);
    pending.subtitle = text != nullptr ? text : "";
    SValue_SetReal(result, 1);
  } else if (name == "showdialog") {
    pending.showDialog = Arg_GetBool(args, 1);
    SValue_SetReal(result, 1);
  } else if (name == "temprloc") {
    const char* text = Arg_GetString(args, 1);
    if (text != nullptr) pending.rememberedNames.emplace_back(text);
  } else if (name == "savepadindex") {
    pending.savePadIndex = Arg_GetInt32(args, 1);
  } else if (name == "saveslotsize") {
    pending.saveSlotSize = Arg_GetInt32(args, 1);
  } else if (name == "vita_outofspace_msg") {
    pending.outOfSpaceMessage = Arg_GetInt32(args, 1);
  } else {
    DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
  }
}

VANTOR_BUILTIN(F_BUFFER_Async_Group_End) {
  SValue_SetReal(result, -1);
  SPending& pending = Pending();
  if (!pending.group) {
    VM_Error("no matching buffer_group_begin");
    return;
  }
  // The name is copied before the reset destroys it. Closing the group ahead of the checks below
  // lets a new one begin even when this one is empty or refused.
  const std::string group = *pending.group;
  pending.group.reset();
  if (!pending.loads.empty()) {
    std::vector<SAsyncBufferFile> files = std::move(pending.loads);
    SValue_SetReal(result, Buffer_QueueAsyncRequest(false, std::move(files), group, true));
  } else if (!pending.saves.empty()) {
    SValue_SetReal(result, QueueSaves(group, true));
  } else {
    VM_Error("no content in group to save");
  }
}
