// The file area's registration: files, names, INI, HTTP, JSON, zip and CSV.
#include "foundation/async_requests.h"
#include "foundation/builtins.h"
#include "foundation/ds_mutex.h"
#include "library/file_functions.h"
#include "library/file_slots.h"
#include "library/library_services.h"

namespace {

// Each row ties a script name to its handler, followed by the argument count. For the handlers
// defined with VANTOR_BUILTIN_ARGS in file_functions.cpp, the count here equals the count given to
// that macro, as with file_bin_open, which has 2 in both places. Change the two together. A name
// in quotes is what scripts call, so renaming a handler does not affect scripts but renaming the
// text does.
const SBuiltinRow kFileBuiltins[] = {
    {"file_bin_open", F_FileBin_Open, 2, 0},
    {"file_bin_rewrite", F_FileBin_Rewrite, 1, 0},
    {"file_bin_close", F_FileBin_Close, 1, 0},
    {"file_bin_position", F_FileBin_Position, 1, 0},
    {"file_bin_size", F_FileBin_Size, 1, 0},
    {"file_bin_seek", F_FileBin_Seek, 2, 0},
    {"file_bin_read_byte", F_FileBin_ReadByte, 1, 0},
    {"file_bin_write_byte", F_FileBin_WriteByte, 2, 0},
    {"file_text_open_from_string", F_FileText_OpenFromString, 1, 0},
    {"file_text_open_read", F_FileText_OpenRead, 1, 0},
    {"file_text_open_write", F_FileText_OpenWrite, 1, 0},
    {"file_text_open_append", F_FileText_OpenAppend, 1, 0},
    {"file_text_close", F_FileText_Close, 1, 0},
    {"file_text_read_string", F_FileText_ReadString, 1, 0},
    {"file_text_read_real", F_FileText_ReadReal, 1, 0},
    {"file_text_readln", F_FileText_ReadLn, 1, 0},
    {"file_text_eof", F_FileText_Eof, 1, 0},
    {"file_text_eoln", F_FileText_Eoln, 1, 0},
    {"file_text_write_string", F_FileText_WriteString, 2, 0},
    {"file_text_write_real", F_FileText_WriteReal, 2, 0},
    {"file_text_writeln", F_FileText_WriteLn, 1, 0},
    {"file_open_read", F_File_OpenRead, 1, 0},
    {"file_open_write", F_File_OpenWrite, 1, 0},
    {"file_open_append", F_File_OpenAppend, 1, 0},
    {"file_close", F_File_Close, 0, 0},
    {"file_read_string", F_File_ReadString, 0, 0},
    {"file_read_real", F_File_ReadReal, 0, 0},
    {"file_readln", F_File_ReadLn, 0, 0},
    {"file_eof", F_File_Eof, 0, 0},
    {"file_write_string", F_File_WriteString, 1, 0},
    {"file_write_real", F_File_WriteReal, 1, 0},
    {"file_writeln", F_File_WriteLn, 0, 0},
    {"file_exists", F_File_Exists, 1, 0},
    {"file_delete", F_File_Delete, 1, 0},
    {"file_rename", F_File_Rename, 2, 0},
    {"file_copy", F_File_Copy, 2, 0},
    {"directory_exists", F_Directory_Exists, 1, 0},
    {"directory_create", F_Directory_Create, 1, 0},
    {"directory_destroy", F_Directory_Destroy, 1, 0},
    {"file_find_first", F_File_FindFirst, 2, 0},
    {"file_find_next", F_File_FindNext, 0, 0},
    {"file_find_close", F_File_FindClose, 0, 0},
    {"file_attributes", F_File_Attributes, 2, 0},
    {"filename_name", F_Filename_Name, 1, 0},
    {"filename_path", F_Filename_Path, 1, 0},
    {"filename_dir", F_Filename_Dir, 1, 0},
    {"filename_drive", F_Filename_Drive, 1, 0},
    {"filename_ext", F_Filename_Ext, 1, 0},
    {"filename_change_ext", F_Filename_ChangeExt, 2, 0},
    {"execute_program", F_Execute_Program, 3, 0},
    {"execute_shell", F_Execute_Shell, 2, 0},
    {"parameter_count", F_Parameter_Count, 0, 0},
    {"parameter_string", F_Parameter_String, 1, 0},
    {"environment_get_variable", F_Environment_GetVariable, 1, 0},
    {"ini_open_from_string", F_Ini_OpenFromString, 1, 0},
    {"ini_open", F_Ini_Open, 1, 0},
    {"ini_close", F_Ini_Close, 0, 0},
    {"ini_read_string", F_Ini_ReadString, 3, 0},
    {"ini_read_real", F_Ini_ReadReal, 3, 0},
    {"ini_write_string", F_Ini_WriteString, 3, 0},
    {"ini_write_real", F_Ini_WriteReal, 3, 0},
    {"ini_key_exists", F_Ini_KeyExists, 2, 0},
    {"ini_section_exists", F_Ini_SectionExists, 1, 0},
    {"ini_key_delete", F_Ini_KeyDelete, 2, 0},
    {"ini_section_delete", F_Ini_SectionDelete, 1, 0},
    {"http_post_string", F_Http_PostString, 2, 0},
    {"http_get", F_Http_Get, 1, 0},
    {"http_get_file", F_Http_GetFile, 2, 0},
    {"http_request", F_Http_Request, 4, 0},
    {"json_encode", F_Json_Encode, 1, 0},
    {"json_decode", F_Json_Decode, 1, 0},
    {"zip_unzip", F_Zip_Unzip, 2, 0},
    {"load_csv", F_Load_Csv, 1, 1},
};
// Pins the number of rows, so a row lost or added by accident stops the build. Whoever adds a
// built-in on purpose raises the 73 as well.
static_assert(sizeof(kFileBuiltins) / sizeof(kFileBuiltins[0]) == 73);

}  // namespace

// The slots are put into their starting state before the names are registered, so no handler can
// be reached by name through this table while the slots are still unprepared.
void InitFileFunctions() {
  FileSlots_Reset();
  Code_Function_RegisterRows(kFileBuiltins);
}

// Shuts the area down in two steps: open file slots first, without the lock, then the HTTP request
// list under it. The open INI is not touched here; Ini_Discard or ini_close ends that one.
void File_CloseAll() {
  FileSlots_CloseAll();
  // Pending requests are dropped unprocessed (their contexts released); their
  // maps went with the containers.
  DsMutexLock lock;
  // The list head is read afresh on each pass, because the record of the previous pass has been
  // unlinked and deleted. With two records A and B, the first pass frees A, the second finds B at
  // the head and frees it, and the third reads null and stops.
  while (HTTP_REQ_CONTEXT* record = HttpRequest_List) {
    // The null predecessor fits because the record is the head of the list. Unlinking comes before
    // the delete, or the list would still lead to freed memory.
    HttpRequest_UnlinkAfter(nullptr, record);
    // Cleared before the cleanup call, so that the callback sees -1 and not the id of a map that
    // no longer exists.
    record->m_HeaderMap = -1;
    // The callback is optional and runs while the lock is held. It must leave the record itself
    // allocated, since the next line deletes it.
    if (record->m_pCleanup != nullptr) record->m_pCleanup(record);
    delete record;
  }
}
