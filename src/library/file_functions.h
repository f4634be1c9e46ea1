// Built-in handlers of the file area: binary, text and legacy files, whole
// files and names, INI files, HTTP requests, JSON, zip and CSV.
#pragma once

#include "library/builtin_handler.h"

// Binary, text and legacy files.
VANTOR_BUILTIN(F_FileBin_Open);
VANTOR_BUILTIN(F_FileBin_Rewrite);
VANTOR_BUILTIN(F_FileBin_Close);
VANTOR_BUILTIN(F_FileBin_Position);
VANTOR_BUILTIN(F_FileBin_Size);
// Seeking and writing a byte store no result; the other binary handlers answer with a real.
VANTOR_BUILTIN(F_FileBin_Seek);
VANTOR_BUILTIN(F_FileBin_ReadByte);
VANTOR_BUILTIN(F_FileBin_WriteByte);
// Answers with the slot number that the reading, writing and closing handlers below take as their
// first argument, or -1 when the argument is not a string.
VANTOR_BUILTIN(F_FileText_OpenFromString);
VANTOR_BUILTIN(F_FileText_OpenRead);
VANTOR_BUILTIN(F_FileText_OpenWrite);
VANTOR_BUILTIN(F_FileText_OpenAppend);
VANTOR_BUILTIN(F_FileText_Close);
VANTOR_BUILTIN(F_FileText_ReadString);
VANTOR_BUILTIN(F_FileText_ReadReal);
VANTOR_BUILTIN(F_FileText_ReadLn);
VANTOR_BUILTIN(F_FileText_Eof);
VANTOR_BUILTIN(F_FileText_Eoln);
VANTOR_BUILTIN(F_FileText_WriteString);
VANTOR_BUILTIN(F_FileText_WriteReal);
VANTOR_BUILTIN(F_FileText_WriteLn);
// From here to file_writeln the handlers take no slot number, so a script cannot name which file
// it means. The three open handlers store no result; closing does.
VANTOR_BUILTIN(F_File_OpenRead);
VANTOR_BUILTIN(F_File_OpenWrite);
VANTOR_BUILTIN(F_File_OpenAppend);
VANTOR_BUILTIN(F_File_Close);
VANTOR_BUILTIN(F_File_ReadString);
VANTOR_BUILTIN(F_File_ReadReal);
VANTOR_BUILTIN(F_File_ReadLn);
VANTOR_BUILTIN(F_File_Eof);
VANTOR_BUILTIN(F_File_WriteString);
VANTOR_BUILTIN(F_File_WriteReal);
VANTOR_BUILTIN(F_File_WriteLn);

// Whole files, directories, searches, names, parameters.
VANTOR_BUILTIN(F_File_Exists);
VANTOR_BUILTIN(F_File_Delete);
VANTOR_BUILTIN(F_File_Rename);
VANTOR_BUILTIN(F_File_Copy);
VANTOR_BUILTIN(F_Directory_Exists);
VANTOR_BUILTIN(F_Directory_Create);
VANTOR_BUILTIN(F_Directory_Destroy);
VANTOR_BUILTIN(F_File_FindFirst);
// Takes no arguments and carries on from the last file_find_first, so searches cannot be told
// apart by the caller.
VANTOR_BUILTIN(F_File_FindNext);
VANTOR_BUILTIN(F_File_FindClose);
VANTOR_BUILTIN(F_File_Attributes);
VANTOR_BUILTIN(F_Filename_Name);
VANTOR_BUILTIN(F_Filename_Path);
VANTOR_BUILTIN(F_Filename_Dir);
VANTOR_BUILTIN(F_Filename_Drive);
VANTOR_BUILTIN(F_Filename_Ext);
VANTOR_BUILTIN(F_Filename_ChangeExt);
// Neither execute handler starts anything; a script should expect -1 and a console line.
VANTOR_BUILTIN(F_Execute_Program);
VANTOR_BUILTIN(F_Execute_Shell);
VANTOR_BUILTIN(F_Parameter_Count);
VANTOR_BUILTIN(F_Parameter_String);
VANTOR_BUILTIN(F_Environment_GetVariable);

// INI files.
VANTOR_BUILTIN(F_Ini_OpenFromString);
// Opening while another INI is open closes that one first and discards its text.
VANTOR_BUILTIN(F_Ini_Open);
// Answers with the whole INI text, an empty text when saving failed, or a null string when none
// was open.
VANTOR_BUILTIN(F_Ini_Close);
VANTOR_BUILTIN(F_Ini_ReadString);
VANTOR_BUILTIN(F_Ini_ReadReal);
VANTOR_BUILTIN(F_Ini_WriteString);
// Stores the number as text with six decimals, so smaller fractions are lost.
VANTOR_BUILTIN(F_Ini_WriteReal);
VANTOR_BUILTIN(F_Ini_KeyExists);
VANTOR_BUILTIN(F_Ini_SectionExists);
VANTOR_BUILTIN(F_Ini_KeyDelete);
VANTOR_BUILTIN(F_Ini_SectionDelete);
// Closes the open INI without writing it (shutdown and tests).
void Ini_Discard();

// HTTP.
VANTOR_BUILTIN(F_Http_PostString);
VANTOR_BUILTIN(F_Http_Get);
VANTOR_BUILTIN(F_Http_GetFile);
VANTOR_BUILTIN(F_Http_Request);

// JSON, zip, CSV.
VANTOR_BUILTIN(F_Json_Encode);
VANTOR_BUILTIN(F_Json_Decode);
VANTOR_BUILTIN(F_Zip_Unzip);
VANTOR_BUILTIN(F_Load_Csv);
