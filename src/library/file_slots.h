// The numbered file slots of the binary, text and legacy file built-ins.
//
// Binary slots 1..31 and text slots 1..31 hold buffered handles of the file
// layer (the whole file in memory, written back into the save area when a
// writing handle closes). Text slot 0 is the legacy file: a plain stream on
// the name's save-area path (or its bundle path for reading). Every name is
// mapped into the save area or the bundle; a refused name opens nothing.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kFileSlotCount = 32;

// Every slot closed, nothing written.
void FileSlots_Reset();
// Closes every binary slot (writing back), releases the text slots without
// writing them, and closes the legacy stream.
void FileSlots_CloseAll();

// Where a name is read from: its save-area path when the file is there, else
// its bundle path when it is there, else (orSave) its save-area path or "".
std::string File_FindPath(const char* name, bool orSave);

int32_t FileBin_Open(const char* name, int32_t mode);
// A writing slot's content reaches the save area at its close (or
// rewrite): 0, or -1 when that write failed (a full disk).
int32_t FileBin_Rewrite(int32_t slot);
int32_t FileBin_Close(int32_t slot);
int32_t FileBin_Position(int32_t slot);
int32_t FileBin_Size(int32_t slot);
void FileBin_Seek(int32_t slot, int32_t position);
int32_t FileBin_ReadByte(int32_t slot);
void FileBin_WriteByte(int32_t slot, int32_t value);

int32_t FileText_OpenFromString(const char* text, size_t length);
int32_t FileText_OpenRead(const char* name);
int32_t FileText_OpenWrite(const char* name);
int32_t FileText_OpenAppend(const char* name);
// 0, or -1 when a writing slot's write failed.
int32_t FileText_Close(int32_t slot);
// Readers report "File is not opened for reading." on a slot not open for
// reading and answer their empty value; writers report "File not opened for writing.".
bool FileText_Eof(int32_t slot);
bool FileText_Eoln(int32_t slot);
std::string FileText_ReadString(int32_t slot);
double FileText_ReadReal(int32_t slot);
std::string FileText_ReadLn(int32_t slot);
void FileText_WriteString(int32_t slot, const char* text);
void FileText_WriteReal(int32_t slot, double value);
void FileText_WriteLn(int32_t slot);

void FileLegacy_OpenRead(const char* name);
void FileLegacy_OpenWrite(const char* name, bool append);
// 0, or -1 when the file opened for writing was not written whole (never
// opened, a write or the close's flush failed).
int32_t FileLegacy_Close();
bool FileLegacy_Eof();
std::string FileLegacy_ReadString();
double FileLegacy_ReadReal();
std::string FileLegacy_ReadLn();
void FileLegacy_WriteString(const char* text);
void FileLegacy_WriteReal(double value);
void FileLegacy_WriteLn();
