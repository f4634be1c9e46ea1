#include "library/file_slots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "foundation/area_walk.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/buffer.h"
#include "library/file_stream.h"

namespace {

struct SBinFileSlot {
  std::optional<std::string> name;  // the full path
  std::string given;                // the name the script gave
  int32_t mode = 0;
  SFOpenFile* handle = nullptr;
  bool inUse = false;
};

struct STextFileSlot {
  std::optional<std::string> name;
  SFOpenFile* handle = nullptr;  // slots 1..31
  FILE* stream = nullptr;        // slot 0
  int32_t state = 0;             // 0 closed, 1 reading, 2 writing
};

SBinFileSlot g_bin[kFileSlotCount];
STextFileSlot g_text[kFileSlotCount];

constexpr const char* kMaxExceeded = "Cannot open another file (maximum exceeded).";
constexpr const char* kNotOpened = "File is not opened.";
constexpr const char* kNotForReading = "File is not opened for reading.";
constexpr const char* kNotForWriting = "File not opened for writing.";
constexpr const char* kFailedToOpen = "ERROR!!! :: Failed to open file: %s\n";

int32_t FreeBinSlot() {
  for (int32_t i = 1; i < kFileSlotCount; ++i)
    if (!g_bin[i].inUse) return i;
  Error_ShowRuntime(kMaxExceeded, false);
  return -1;
}

int32_t FreeTextSlot() {
  for (int32_t i = 1; i < kFileSlotCount; ++i)
    if (g_text[i].state == 0) return i;
  Error_ShowRuntime(kMaxExceeded, false);
  return -1;
}

SBinFileSlot* OpenBin(int32_t slot, const char* message) {
  if (slot < 1 || slot >= kFileSlotCount || !g_bin[slot].inUse) {
    Error_ShowRuntime(message, false);
    return nullptr;
  }
  return &g_bin[slot];
}

SFOpenFile* TextHandle(int32_t slot, int32_t state, const char* message) {
  if (slot < 1 || slot >= kFileSlotCount || g_text[slot].state != state || g_text[slot].handle == nullptr) {
    Error_ShowRuntime(message, false);
    return nullptr;
  }
  return g_text[slot].handle;
}

// A read-only handle over a copy of the bytes.
SFOpenFile* HandleOverBytes(const char* bytes, size_t length) {
  auto* handle =
      static_cast<SFOpenFile*>(MemoryManager::Alloc(sizeof(SFOpenFile), "Files/IO/FOpen", __LINE__, true));
  new (handle) SFOpenFile();
  handle->m_pBuffer = new CBuffer();
  if (length > 0) handle->m_pBuffer->WriteBytes(bytes, 1, int32_t(length));
  handle->m_pBuffer->Seek(BUFFER_SEEK_START, 0);
  handle->m_TextMode = 1;
  return handle;
}

void WriteText(SFOpenFile* handle, const std::string& text) { FOpen_WriteString(handle, text.c_str()); }

// A handle over the whole file at readPath (an existing file's full path, or
// empty to start empty) that writes back to the script's name when writeName
// is given. The name, not the full path, goes back to the file layer, which
// maps it into the save area again. Null when readPath cannot be read.
SFOpenFile* OpenHandle(const std::string& readPath, const char* writeName, bool append, bool text) {
  int64_t length = 0;
  uint8_t* bytes = nullptr;
  if (!readPath.empty()) {
    bytes = LoadSave_ReadFile(readPath.c_str(), &length);
    if (bytes == nullptr || length > INT32_MAX) {
      MemoryManager::Free(bytes);
      return nullptr;
    }
  }
  size_t skip = text && length > 2 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  SFOpenFile* handle = HandleOverBytes(reinterpret_cast<const char*>(bytes), size_t(length));
  MemoryManager::Free(bytes);
  handle->m_TextMode = text ? 1 : 0;
  FOpen_Seek(handle, append ? int32_t(length) : int32_t(skip), 0);
  if (writeName != nullptr) {
    handle->m_Name = writeName;
    handle->m_WriteBack = 1;
  }
  return handle;
}

// Whether the close's write of a handle can go to the save-area path (its
// folder made first), reached inside the area: a regular file the player
// may write (through a link inside the area, one that opens for writing as
// the close opens it), or nothing in a folder the player may make files
// in. A place the area refuses (a link leading out of it, a fifo, a folder,
// a file where a folder should be) or one the player cannot change (a file
// or folder without write permission, immutable, on a read-only file
// system) fails the open, so no handle is answered whose write would be
// dropped at the close.
bool TakesTheWrite(const std::string& path) {
  // The folder holding the last part, reached once; the last part looked at there.
  std::string leaf;
  const int folder = Area_OpenFolderOf(path.c_str(), false, leaf);
  if (folder < 0) return false;
  struct stat info;
  bool takes = false;
  if (fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    takes = errno == ENOENT && faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
  } else if (S_ISREG(info.st_mode)) {
    takes = faccessat(folder, leaf.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
  } else if (S_ISLNK(info.st_mode) && Area_Stat(path.c_str(), &info, true) == 0 && S_ISREG(info.st_mode)) {
    // A link inside the area: the file it leads to opens for writing as the close opens it.
    const int fd = Area_Open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    takes = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (fd >= 0) close(fd);
  }
  close(folder);
  return takes;
}

FILE* LegacyStream(int32_t state, const char* message) {
  if (g_text[0].state != state || g_text[0].stream == nullptr) {
    Error_ShowRuntime(message, false);
    return nullptr;
  }
  return g_text[0].stream;
}

}  // namespace

void FileSlots_Reset() {
  for (SBinFileSlot& slot : g_bin) slot = SBinFileSlot();
  for (STextFileSlot& slot : g_text) slot = STextFileSlot();
}

void FileSlots_CloseAll() {
  for (int32_t i = 1; i < kFileSlotCount; ++i)
    if (g_bin[i].inUse) FileBin_Close(i);
  // Text files left open are released without being written.
  for (int32_t i = 1; i < kFileSlotCount; ++i) {
    if (g_text[i].handle != nullptr) {
      g_text[i].handle->m_WriteBack = 0;
      FOpen_Close(g_text[i].handle);
    }
    g_text[i] = STextFileSlot();
  }
  FileLegacy_Close();
}

std::string File_FindPath(const char* name, bool orSave) {
  std::string found = LoadSave_FindRegularFile(name);
  return found.empty() && orSave ? LoadSave_GetSavePath(name) : found;
}

int32_t FileBin_Open(const char* name, int32_t mode) {
  const int32_t slot = FreeBinSlot();
  if (slot < 0) return -1;
  const std::string found = File_FindPath(name, false);
  const std::string savePath = LoadSave_GetSavePath(name);
  SFOpenFile* handle = nullptr;
  if (mode == 0) {
    if (!found.empty()) handle = OpenHandle(found, nullptr, false, false);
  } else if (!savePath.empty()) {
    // Writes go to the save area, also for a file read from the bundle.
    File_CreateParentDirectory(savePath);
    if (TakesTheWrite(savePath)) handle = OpenHandle(mode == 1 ? std::string() : found, name, false, false);
  }
  if (handle == nullptr) {
    DebugConsole->Output("Error opening binary file %s\n", name != nullptr ? name : "");
    return -1;
  }
  g_bin[slot].name = mode == 0 ? found : savePath;
  g_bin[slot].given = name;
  g_bin[slot].mode = mode;
  g_bin[slot].handle = handle;
  g_bin[slot].inUse = true;
  return slot;
}

int32_t FileBin_Rewrite(int32_t slot) {
  SBinFileSlot* file = OpenBin(slot, "Trying to rewrite unopened file.");
  if (file == nullptr) return 0;
  const bool written = FOpen_Close(file->handle);
  // The rewritten file is the save-area one, even when it was read from the bundle.
  file->handle = OpenHandle(std::string(), file->given.c_str(), false, false);
  file->name = LoadSave_GetSavePath(file->given.c_str());
  file->mode = 1;
  return written ? 0 : -1;
}

int32_t FileBin_Close(int32_t slot) {
  SBinFileSlot* file = OpenBin(slot, "Trying to close unopened file.");
  if (file == nullptr) return 0;
  const bool written = FOpen_Close(file->handle);
  *file = SBinFileSlot();
  return written ? 0 : -1;
}

int32_t FileBin_Position(int32_t slot) {
  SBinFileSlot* file = OpenBin(slot, kNotOpened);
  return file != nullptr ? FOpen_Tell(file->handle) : 0;
}

int32_t FileBin_Size(int32_t slot) {
  SBinFileSlot* file = OpenBin(slot, kNotOpened);
  if (file == nullptr) return 0;
  const int32_t position = FOpen_Tell(file->handle);
  const int32_t size = FOpen_Seek(file->handle, 0, 2);
  FOpen_Seek(file->handle, position, 0);
  return size;
}

void FileBin_Seek(int32_t slot, int32_t position) {
  SBinFileSlot* file = OpenBin(slot, kNotOpened);
  if (file != nullptr) FOpen_Seek(file->handle, position < 0 ? 0 : position, 0);
}

int32_t FileBin_ReadByte(int32_t slot) {
  SBinFileSlot* file = OpenBin(slot, kNotOpened);
  if (file == nullptr) return 0;
  uint8_t byte = 0;
  if ((file->mode != 0 && file->mode != 2) || FOpen_Eof(file->handle) || FOpen_Read(&byte, 1, 1, file->handle) != 1) {
    Error_ShowRuntime("Error reading byte.", false);
    return 0;
  }
  return byte;
}

void FileBin_WriteByte(int32_t slot, int32_t value) {
  SBinFileSlot* file = OpenBin(slot, kNotOpened);
  if (file == nullptr || (file->mode != 1 && file->mode != 2)) return;
  const uint8_t byte = uint8_t(value & 0xFF);
  FOpen_WriteBytes(&byte, 1, 1, file->handle);
}

int32_t FileText_OpenFromString(const char* text, size_t length) {
  const int32_t slot = FreeTextSlot();
  if (slot < 0) return -1;
  g_text[slot].name = "FileFromString";
  g_text[slot].handle = HandleOverBytes(text, length);
  g_text[slot].state = 1;
  return slot;
}

int32_t FileText_OpenRead(const char* name) {
  const int32_t slot = FreeTextSlot();
  if (slot < 0) return -1;
  const std::string path = File_FindPath(name, false);
  SFOpenFile* handle = path.empty() ? nullptr : OpenHandle(path, nullptr, false, true);
  if (handle == nullptr) {
    DebugConsole->Output(kFailedToOpen, path.empty() ? (name != nullptr ? name : "") : path.c_str());
    return -1;
  }
  g_text[slot].name = path;
  g_text[slot].handle = handle;
  g_text[slot].state = 1;
  return slot;
}

int32_t FileText_OpenWrite(const char* name) {
  const int32_t slot = FreeTextSlot();
  if (slot < 0) return -1;
  const std::string path = LoadSave_GetSavePath(name);
  if (!path.empty()) File_CreateParentDirectory(path);
  if (path.empty() || !TakesTheWrite(path)) {
    DebugConsole->Output(kFailedToOpen, path.empty() ? (name != nullptr ? name : "") : path.c_str());
    return -1;
  }
  g_text[slot].name = path;
  g_text[slot].handle = OpenHandle(std::string(), name, false, true);
  g_text[slot].state = 2;
  return slot;
}

int32_t FileText_OpenAppend(const char* name) {
  const int32_t slot = FreeTextSlot();
  if (slot < 0) return -1;
  // The name's file is brought to its own place, where the appending goes on.
  std::string readFrom;
  const std::string path = LoadSave_GetSaveAppendPath(name, &readFrom);
  SFOpenFile* handle = nullptr;
  if (!path.empty()) {
    File_CreateParentDirectory(path);
    if (TakesTheWrite(path)) handle = OpenHandle(readFrom, name, true, true);
  }
  if (handle == nullptr) {
    DebugConsole->Output(kFailedToOpen, path.empty() ? (name != nullptr ? name : "") : path.c_str());
    return -1;
  }
  g_text[slot].name = path;
  g_text[slot].handle = handle;
  g_text[slot].state = 2;
  return slot;
}

int32_t FileText_Close(int32_t slot) {
  if (slot < 1 || slot >= kFileSlotCount) {
    Error_ShowRuntime("Trying to close text file that has not been opened.", false);
    return 0;
  }
  STextFileSlot& file = g_text[slot];
  const bool written = file.state != 1 && file.state != 2 ? true : FOpen_Close(file.handle);
  file = STextFileSlot();
  return written ? 0 : -1;
}

bool FileText_Eof(int32_t slot) {
  SFOpenFile* handle = TextHandle(slot, 1, kNotForReading);
  return handle != nullptr && FOpen_Eof(handle);
}

bool FileText_Eoln(int32_t slot) {
  SFOpenFile* handle = TextHandle(slot, 1, kNotForReading);
  return handle != nullptr && FOpen_Eoln(handle);
}

std::string FileText_ReadString(int32_t slot) {
  SFOpenFile* handle = TextHandle(slot, 1, kNotForReading);
  std::string text;
  if (handle == nullptr) return text;
  for (;;) {
    const int32_t c = FOpen_ReadChar(handle);
    const bool lineEnd = c == '\n' || c == '\r';
    if (c != -1 && !lineEnd) text += char(c);
    if (lineEnd) FOpen_Seek(handle, -1, 1);
    if (lineEnd || FOpen_Eof(handle)) break;
  }
  return text;
}

double FileText_ReadReal(int32_t slot) {
  SFOpenFile* handle = TextHandle(slot, 1, kNotForReading);
  double value = 0;
  if (handle != nullptr) FOpen_ReadReal(handle, &value);
  return value;
}

std::string FileText_ReadLn(int32_t slot) {
  SFOpenFile* handle = TextHandle(slot, 1, kNotForReading);
  std::string text;
  if (handle == nullptr) return text;
  while (!FOpen_Eof(handle)) {
    uint8_t byte = 0;
    if (FOpen_Read(&byte, 1, 1, handle) != 1) break;
    text += char(byte);
    if (byte == '\n') break;
  }
  return text;
}

void FileText_WriteString(int32_t slot, const char* text) {
  SFOpenFile* handle = TextHandle(slot, 2, kNotForWriting);
  if (handle != nullptr && text != nullptr) FOpen_WriteString(handle, text);
}

void FileText_WriteReal(int32_t slot, double value) {
  SFOpenFile* handle = TextHandle(slot, 2, kNotForWriting);
  if (handle == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, "%g ", value);
  WriteText(handle, text);
}

void FileText_WriteLn(int32_t slot) {
  SFOpenFile* handle = TextHandle(slot, 2, kNotForWriting);
  if (handle != nullptr) FOpen_WriteBytes("\r\n", 1, 2, handle);
}

void FileLegacy_OpenRead(const char* name) {
  FileLegacy_Close();
  const std::string path = File_FindPath(name, false);
  if (path.empty()) return;
  g_text[0].name = name != nullptr ? name : "";
  g_text[0].stream = LoadSave_OpenRegular(path.c_str(), "rt");
  g_text[0].state = 1;
}

void FileLegacy_OpenWrite(const char* name, bool append) {
  if (name == nullptr) {
    Error_ShowRuntime(append ? "Error opening file for appending." : "Error opening file for writing.", false);
    return;
  }
  FileLegacy_Close();
  std::string readFrom;
  const std::string path = append ? LoadSave_GetSaveAppendPath(name, &readFrom) : LoadSave_GetSaveWritePath(name);
  g_text[0].name = name;
  g_text[0].state = 2;
  if (path.empty()) return;
  // An append whose earlier bytes could not be brought to its place (a copy
  // from the bundle that failed) opens nothing rather than start without them.
  if (append && !readFrom.empty() && !LoadSave_IsRegularFile(readFrom)) return;
  File_CreateParentDirectory(path);
  g_text[0].stream = LoadSave_OpenRegular(path.c_str(), append ? "a+" : "w+");
}

int32_t FileLegacy_Close() {
  STextFileSlot& file = g_text[0];
  if (file.state == 0) return 0;
  // A file opened for writing answers whether all it was given reached it.
  bool written = file.stream != nullptr && std::ferror(file.stream) == 0;
  if (file.stream != nullptr) written = std::fclose(file.stream) == 0 && written;
  const bool writing = file.state == 2;
  file = STextFileSlot();
  return writing && !written ? -1 : 0;
}

bool FileLegacy_Eof() {
  FILE* stream = LegacyStream(1, kNotForReading);
  return stream != nullptr && std::feof(stream) != 0;
}

std::string FileLegacy_ReadString() {
  FILE* stream = LegacyStream(1, "File not opened for reading.");
  std::string text;
  if (stream == nullptr) return text;
  for (int c = std::fgetc(stream); c != EOF && c != '\n' && c != '\r'; c = std::fgetc(stream)) text += char(c);
  return text;
}

double FileLegacy_ReadReal() {
  FILE* stream = LegacyStream(1, "File not opened for reading.");
  double value = 0;
  if (stream != nullptr && std::fscanf(stream, "%lf", &value) != 1) value = 0;
  return value;
}

std::string FileLegacy_ReadLn() {
  FILE* stream = LegacyStream(1, "File not opened for reading.");
  std::string text;
  if (stream == nullptr) return text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
    text += char(c);
    if (c == '\n') break;
  }
  return text;
}

void FileLegacy_WriteString(const char* text) {
  FILE* stream = LegacyStream(2, kNotForWriting);
  if (stream != nullptr && text != nullptr) std::fputs(text, stream);
}

void FileLegacy_WriteReal(double value) {
  FILE* stream = LegacyStream(2, kNotForWriting);
  if (stream != nullptr) std::fprintf(stream, "%10.4f", value);
}

void FileLegacy_WriteLn() {
  FILE* stream = LegacyStream(2, kNotForWriting);
  if (stream != nullptr) std::fputc('\n', stream);
}
