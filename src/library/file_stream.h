// Buffered file streams of the legacy text and binary file built-ins: the
// file is read whole into a growable buffer and written back whole on close.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class IBuffer;

struct SFOpenFile {
  IBuffer* m_pBuffer = nullptr;       // the whole file
  int32_t m_TextMode = 0;             // 1 when the mode had 't'
  std::optional<std::string> m_Name;  // for writing back; none for read-only streams
  int32_t m_WriteBack = 0;            // 1 when opened for writing
};

// Mode letters that matter, anywhere in the text: 'r', 'w', 'a', 't', '+'.
// 'r' and 'a' read the bundle copy first, then the save-area copy; 'w' alone
// starts empty; 'a' starts at the end. Null when nothing was read and the
// mode cannot write.
SFOpenFile* FOpen_Open(const char* name, const char* mode);
// Writes the buffer's used bytes to the save area when opened for writing,
// then frees the stream; false when that write failed.
bool FOpen_Close(SFOpenFile* stream);
int32_t FOpen_Tell(SFOpenFile* stream);
// origin 0 from the start, 1 from the position, 2 from the end; others do not move.
int32_t FOpen_Seek(SFOpenFile* stream, int32_t offset, int32_t origin);
bool FOpen_Eof(SFOpenFile* stream);
bool FOpen_Eoln(SFOpenFile* stream);
// The next byte as a signed 8-bit value; -1 at the end (the position still advances).
int32_t FOpen_ReadChar(SFOpenFile* stream);
// Skips white space, then parses a decimal number; answers the characters it took (0: no number, value 0).
int32_t FOpen_ReadReal(SFOpenFile* stream, double* value);
int32_t FOpen_Read(void* destination, int32_t elementSize, int32_t count, SFOpenFile* stream);
// Every LF not preceded by CR is written as CR LF; answers the bytes written.
int32_t FOpen_WriteString(SFOpenFile* stream, const char* text);
int32_t FOpen_WriteBytes(const void* data, int32_t elementSize, int32_t count, SFOpenFile* stream);
