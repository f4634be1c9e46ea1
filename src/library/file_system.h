// Whole files, directories, wildcard searches and file names of the file
// built-ins. Names map into the save area and the bundle; nothing is found,
// written or removed outside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

bool File_ExistsInAreas(const char* name);  // bundle, then save area
bool File_Delete(const char* name);         // save area only
bool File_Rename(const char* oldName, const char* newName);
// 0 copied, -1 (with its console line) when the source or destination cannot be opened.
int32_t File_Copy(const char* source, const char* destination);
bool Directory_Exists(const char* name);
bool Directory_Create(const char* name);

// The names matching the pattern in the save area, then the bundle: the part
// after the last '/', each once, "." and ".." left out, only entries inside
// the two areas.
std::vector<std::string> File_FindMatches(const char* pattern);
// The search of file_find_first/next/close.
std::optional<std::string> FileFind_First(const char* pattern);
std::optional<std::string> FileFind_Next();
void FileFind_Close();

// File names ('/' and '\\' separate; the last one counts). Null in, nullopt out.
std::optional<std::string> Filename_Name(const char* path);
// With the trailing '/'; falls back to the file's save-area, then bundle
// path when the name has no directory; nullopt when still empty.
std::optional<std::string> Filename_Path(const char* path);
std::optional<std::string> Filename_Dir(const char* path);
std::string Filename_Ext(const char* path);
std::optional<std::string> Filename_ChangeExt(const char* path, const char* extension);
