/*
 * Turns script calls on files, names, program parameters and INI data into calls on the slot,
 * search and name helpers: a handler reads its arguments, forwards them and stores the answer in
 * result. Files and searches keep their state behind those helpers, while the INI state lives here
 * as one open INI shared by the ini handlers. Opening another INI or closing it goes through
 * CloseIni, which flushes before letting go. The handlers that read or change it fetch it through
 * OpenIni and stop when none is open. A path that stores nothing leaves result as the caller
 * prepared it.
 */
#include "library/file_functions.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/ini_file.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "library/builtin_handler.h"
#include "library/file_slots.h"
#include "library/file_system.h"

namespace {

// Keeps "no text" apart from an empty text: a missing optional is handed on as a null pointer, an
// empty string as a pointer to "".
void SetOptionalText(SValue& result, const std::optional<std::string>& text) {
  SValue_SetString(result, text ? text->c_str() : nullptr);
}

// Gives the text form of a script value of whatever kind, so that ini_read_string can answer with
// a fallback that was not passed as a string.
std::string ValueText(const SValue& value) {
  int64_t capacity = 32;
  auto* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), "Files/Function/Ini", __LINE__, true));
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  // The text is copied out before the buffer is freed; the returned string owns its own
  // characters.
  std::string text = buffer;
  MemoryManager::Free(buffer);
  return text;
}

// The one open INI, or null when none is open. It has to be replaced through CloseIni, because a
// plain reset drops changes that were not yet written.
std::unique_ptr<IniFile> g_ini;

// Writes a changed, named INI back; its text, or the empty text when that write failed.
void CloseIni(SValue* result) {
  // With nothing open, result stays untouched, so a caller that needs an answer in that case must
  // set it itself, as ini_close does.
  if (!g_ini) return;
  std::string text = g_ini->Flush();
  // Asked after the flush and before the reset: an INI still dirty by then was not saved. One
  // without a file name has nowhere to be saved, so it counts as written and its text is still
  // handed back.
  const bool written = !g_ini->IsDirty() || !g_ini->HasFileName();
  g_ini.reset();
  if (result != nullptr) Builtin_SetText(*result, written ? text : std::string());
}

// Shows the message and returns null when no INI is open. Each caller tests for null and returns,
// so the message is the only sign a script gets unless result was set beforehand.
IniFile* OpenIni(const char* message) {
  if (!g_ini) Error_ShowRuntime(message, false);
  return g_ini.get();
}

constexpr const char* kIniRead = "Trying to read from undefined INI file";
constexpr const char* kIniChange = "Trying to change undefined INI file";

}  // namespace

// Binary files.
VANTOR_BUILTIN_ARGS(F_FileBin_Open, 2) {
  // Read into a local first, which fixes the order: argument 0 is fetched before argument 1. C++
  // does not fix the order in which the arguments of a single call are evaluated.
  const char* name = Arg_GetString(args, 0);
  SValue_SetReal(result, FileBin_Open(name, Arg_GetInt32(args, 1)));
}
VANTOR_BUILTIN_ARGS(F_FileBin_Rewrite, 1) { SValue_SetReal(result, FileBin_Rewrite(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileBin_Close, 1) { SValue_SetReal(result, FileBin_Close(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileBin_Position, 1) { SValue_SetReal(result, FileBin_Position(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileBin_Size, 1) { SValue_SetReal(result, FileBin_Size(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileBin_Seek, 2) { FileBin_Seek(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
VANTOR_BUILTIN_ARGS(F_FileBin_ReadByte, 1) { SValue_SetReal(result, FileBin_ReadByte(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileBin_WriteByte, 2) { FileBin_WriteByte(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

// Text files.
VANTOR_BUILTIN_ARGS(F_FileText_OpenFromString, 1) {
  // The kind is tested directly, so a number is refused with -1 and is not turned into text.
  if (args[0].kind != VALUE_STRING) {
    DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
    SValue_SetReal(result, -1);
    return;
  }
  const SRefString* text = args[0].pRefString;
  // Both the string record and its character pointer may be null; either case opens an empty text
  // of length 0. Otherwise the stored size goes along, so the length does not depend on finding a
  // terminator.
  const bool has = text != nullptr && text->m_pString != nullptr;
  SValue_SetReal(result, FileText_OpenFromString(has ? text->m_pString : "", has ? size_t(text->m_Size) : 0));
}
VANTOR_BUILTIN_ARGS(F_FileText_OpenRead, 1) { SValue_SetReal(result, FileText_OpenRead(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileText_OpenWrite, 1) { SValue_SetReal(result, FileText_OpenWrite(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileText_OpenAppend, 1) {
  SValue_SetReal(result, FileText_OpenAppend(Arg_GetString(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_FileText_Close, 1) { SValue_SetReal(result, FileText_Close(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileText_ReadString, 1) { Builtin_SetText(result, FileText_ReadString(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileText_ReadReal, 1) { SValue_SetReal(result, FileText_ReadReal(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_FileText_ReadLn, 1) { Builtin_SetText(result, FileText_ReadLn(Arg_GetInt32(args, 0))); }
// Scripts get truth values as reals, 1 or 0, here and in the other yes-or-no handlers.
VANTOR_BUILTIN_ARGS(F_FileText_Eof, 1) { SValue_SetReal(result, FileText_Eof(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_FileText_Eoln, 1) { SValue_SetReal(result, FileText_Eoln(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_FileText_WriteString, 2) {
  const int32_t slot = Arg_GetInt32(args, 0);
  FileText_WriteString(slot, Arg_GetString(args, 1));
}
VANTOR_BUILTIN_ARGS(F_FileText_WriteReal, 2) {
  const int32_t slot = Arg_GetInt32(args, 0);
  FileText_WriteReal(slot, Arg_GetReal(args, 1));
}
VANTOR_BUILTIN_ARGS(F_FileText_WriteLn, 1) { FileText_WriteLn(Arg_GetInt32(args, 0)); }

// The legacy file.
VANTOR_BUILTIN_ARGS(F_File_OpenRead, 1) { FileLegacy_OpenRead(Arg_GetString(args, 0)); }
// Writing and appending share one open function; the flag is false here and true for
// file_open_append.
VANTOR_BUILTIN_ARGS(F_File_OpenWrite, 1) { FileLegacy_OpenWrite(Arg_GetString(args, 0), false); }
VANTOR_BUILTIN_ARGS(F_File_OpenAppend, 1) { FileLegacy_OpenWrite(Arg_GetString(args, 0), true); }
VANTOR_BUILTIN(F_File_Close) { SValue_SetReal(result, FileLegacy_Close()); }
VANTOR_BUILTIN(F_File_ReadString) { Builtin_SetText(result, FileLegacy_ReadString()); }
VANTOR_BUILTIN(F_File_ReadReal) { SValue_SetReal(result, FileLegacy_ReadReal()); }
VANTOR_BUILTIN(F_File_ReadLn) { Builtin_SetText(result, FileLegacy_ReadLn()); }
VANTOR_BUILTIN(F_File_Eof) { SValue_SetReal(result, FileLegacy_Eof() ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_File_WriteString, 1) { FileLegacy_WriteString(Arg_GetString(args, 0)); }
VANTOR_BUILTIN_ARGS(F_File_WriteReal, 1) { FileLegacy_WriteReal(Arg_GetReal(args, 0)); }
VANTOR_BUILTIN(F_File_WriteLn) { FileLegacy_WriteLn(); }

// Whole files and directories.
VANTOR_BUILTIN_ARGS(F_File_Exists, 1) { SValue_SetReal(result, File_ExistsInAreas(Arg_GetString(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_File_Delete, 1) { SValue_SetReal(result, File_Delete(Arg_GetString(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_File_Rename, 2) {
  const char* from = Arg_GetString(args, 0);
  SValue_SetReal(result, File_Rename(from, Arg_GetString(args, 1)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_File_Copy, 2) {
  const char* from = Arg_GetString(args, 0);
  // The value of File_Copy is passed on as it comes, not reduced to 1 or 0 as for file_rename
  // above.
  SValue_SetReal(result, File_Copy(from, Arg_GetString(args, 1)));
}
VANTOR_BUILTIN_ARGS(F_Directory_Exists, 1) {
  SValue_SetReal(result, Directory_Exists(Arg_GetString(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_Directory_Create, 1) {
  SValue_SetReal(result, Directory_Create(Arg_GetString(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN(F_Directory_Destroy) {}
// Starts the search that file_find_next continues and file_find_close ends. A search step that
// yields no name gives the script a string with a null pointer, not an empty name.
VANTOR_BUILTIN_ARGS(F_File_FindFirst, 2) { SetOptionalText(result, FileFind_First(Arg_GetString(args, 0))); }
VANTOR_BUILTIN(F_File_FindNext) { SetOptionalText(result, FileFind_Next()); }
VANTOR_BUILTIN(F_File_FindClose) { FileFind_Close(); }
VANTOR_BUILTIN(F_File_Attributes) {}

// File names.
VANTOR_BUILTIN_ARGS(F_Filename_Name, 1) { SetOptionalText(result, Filename_Name(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_Filename_Path, 1) {
  const char* path = Arg_GetString(args, 0);
  // Null is caught before the path reaches Filename_Path. After the error is shown, result is left
  // as it was.
  if (path == nullptr) {
    Error_ShowRuntime("null string passed to filename_path", true);
    return;
  }
  SetOptionalText(result, Filename_Path(path));
}
VANTOR_BUILTIN_ARGS(F_Filename_Dir, 1) {
  const char* path = Arg_GetString(args, 0);
  if (path == nullptr) {
    Error_ShowRuntime("null string passed to filename_dir", true);
    return;
  }
  SetOptionalText(result, Filename_Dir(path));
}
VANTOR_BUILTIN_ARGS(F_Filename_Drive, 1) {
  const char* path = Arg_GetString(args, 0);
  SValue_SetString(result, path);
}
VANTOR_BUILTIN_ARGS(F_Filename_Ext, 1) { Builtin_SetText(result, Filename_Ext(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_Filename_ChangeExt, 2) {
  const char* path = Arg_GetString(args, 0);
  SetOptionalText(result, Filename_ChangeExt(path, Arg_GetString(args, 1)));
}

// Programs, parameters, environment.
VANTOR_BUILTIN_ARGS(F_Execute_Program, 3) {
  const char* program = Arg_GetString(args, 0);
  // No program is started: the request is logged and answered with -1. A null name is replaced by
  // "" because printing a null pointer with %s is undefined.
  DebugConsole->Output("Cannot execute %s\n", program != nullptr ? program : "");
  SValue_SetReal(result, -1);
}
VANTOR_BUILTIN_ARGS(F_Execute_Shell, 2) {
  const char* program = Arg_GetString(args, 0);
  // Unlike execute_program, a null name ends here with no log line and no -1.
  if (program == nullptr) return;
  DebugConsole->Output("Cannot execute %s\n", program);
  SValue_SetReal(result, -1);
}
VANTOR_BUILTIN(F_Parameter_Count) { SValue_SetReal(result, double(CommandLine_Arguments.size())); }
VANTOR_BUILTIN_ARGS(F_Parameter_String, 1) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Index 0 is the first entry of CommandLine_Arguments. With three entries, 0 to 2 give a text,
  // while 3 and -1 give a null string. The sign is tested first, so the cast sees no negative
  // number.
  const bool inside = index >= 0 && size_t(index) < CommandLine_Arguments.size();
  SValue_SetString(result, inside ? CommandLine_Arguments[size_t(index)].c_str() : nullptr);
}
VANTOR_BUILTIN_ARGS(F_Environment_GetVariable, 1) {
  const char* name = Arg_GetString(args, 0);
  // std::getenv must not be given null, so that case is answered directly. An unset variable gives
  // the same null string.
  SValue_SetString(result, name != nullptr ? std::getenv(name) : nullptr);
}

// INI files.
void Ini_Discard() { g_ini.reset(); }

VANTOR_BUILTIN_ARGS(F_Ini_OpenFromString, 1) {
  const char* text = Arg_GetString(args, 0);
  // Copied before the old INI is closed, so the load below does not depend on the argument's
  // memory lasting that long. Null text counts as empty and still opens an INI.
  std::string copy = text != nullptr ? text : "";
  CloseIni(nullptr);
  g_ini = std::make_unique<IniFile>();
  g_ini->LoadFromString(copy.c_str());
}
VANTOR_BUILTIN_ARGS(F_Ini_Open, 1) {
  const char* name = Arg_GetString(args, 0);
  // A null name changes nothing: an INI that is already open stays open.
  if (name == nullptr) return;
  std::string copy = name;
  // The old INI is flushed before the new one is constructed, so opening the same file again comes
  // after the earlier changes were written.
  CloseIni(nullptr);
  g_ini = std::make_unique<IniFile>(copy.c_str(), true);
}
VANTOR_BUILTIN(F_Ini_Close) {
  if (g_ini) CloseIni(&result);
  else SValue_SetString(result, nullptr);
}
VANTOR_BUILTIN_ARGS(F_Ini_ReadString, 3) {
  IniFile* ini = OpenIni(kIniRead);
  if (ini == nullptr) return;
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  IniKey* found = ini->FindKey(ini->FindSection(section), key);
  // A key that exists with an empty value answers with that empty text. The fallback is converted
  // only when the key is missing.
  Builtin_SetText(result, found != nullptr ? found->value : ValueText(args[2]));
}
VANTOR_BUILTIN_ARGS(F_Ini_ReadReal, 3) {
  const double fallback = Arg_GetReal(args, 2);
  // The fallback is stored first, so it remains the answer when no INI is open or the key is
  // missing. ini_read_string, by contrast, leaves result alone when no INI is open.
  SValue_SetReal(result, fallback);
  IniFile* ini = OpenIni(kIniRead);
  if (ini == nullptr) return;
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  IniKey* found = ini->FindKey(ini->FindSection(section), key);
  // strtod reads the leading number and ignores the rest: "12abc" gives 12. A found value such as
  // "abc" gives 0, not the fallback.
  if (found != nullptr) SValue_SetReal(result, std::strtod(found->value.c_str(), nullptr));
}
VANTOR_BUILTIN_ARGS(F_Ini_WriteString, 3) {
  IniFile* ini = OpenIni(kIniRead);
  if (ini == nullptr) return;
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  ini->WriteString(section, key, Arg_GetString(args, 2));
}
VANTOR_BUILTIN_ARGS(F_Ini_WriteReal, 3) {
  IniFile* ini = OpenIni(kIniRead);
  if (ini == nullptr) return;
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  const double value = Arg_GetReal(args, 2);
  // The first snprintf only measures. For 1.5 the text is "1.500000", 8 characters, so 9 are
  // reserved to fit the terminator. Very large reals run to hundreds of digits, which is why the
  // size is measured. The six decimals also mean that 0.0000001 is stored as "0.000000" and reads
  // back as 0.
  std::string text(size_t(std::snprintf(nullptr, 0, "%f", value)) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%f", value);
  ini->WriteString(section, key, text.c_str());
}
VANTOR_BUILTIN_ARGS(F_Ini_KeyExists, 2) {
  IniFile* ini = OpenIni(kIniRead);
  if (ini == nullptr) return;
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  // A missing key gives 0, whereas having no INI open leaves result unset by this handler.
  SValue_SetReal(result, ini->FindKey(ini->FindSection(section), key) != nullptr ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_Ini_SectionExists, 1) {
  IniFile* ini = OpenIni(kIniRead);
  if (ini == nullptr) return;
  SValue_SetReal(result, ini->FindSection(Arg_GetString(args, 0)) != nullptr ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_Ini_KeyDelete, 2) {
  // Deleting needs an open INI too, but reports its absence with the message about changing.
  IniFile* ini = OpenIni(kIniChange);
  if (ini == nullptr) return;
  const char* section = Arg_GetString(args, 0);
  ini->DeleteKey(section, Arg_GetString(args, 1));
}
VANTOR_BUILTIN_ARGS(F_Ini_SectionDelete, 1) {
  IniFile* ini = OpenIni(kIniChange);
  if (ini == nullptr) return;
  ini->DeleteSection(Arg_GetString(args, 0));
}
