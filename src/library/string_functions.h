// Handlers of the string built-ins of the maths area.
#pragma once

#include "library/builtin_handler.h"

VANTOR_BUILTIN(F_String_Format);
VANTOR_BUILTIN(F_Chr);
VANTOR_BUILTIN(F_Ansi_Char);
VANTOR_BUILTIN(F_Ord);
VANTOR_BUILTIN(F_String_Length);
// The text looked for comes first and the one searched second; string_count and string_insert also
// take sub before the text.
VANTOR_BUILTIN(F_String_Pos);
VANTOR_BUILTIN(F_String_Copy);
VANTOR_BUILTIN(F_String_Char_At);
// Gives -1 for a place past the end, where ord gives 0 for an empty text.
VANTOR_BUILTIN(F_String_Ord_At);
// Counts bytes, so it exceeds string_length once a character outside ASCII appears.
VANTOR_BUILTIN(F_String_Byte_Length);
VANTOR_BUILTIN(F_String_Byte_At);
VANTOR_BUILTIN(F_String_Set_Byte_At);
VANTOR_BUILTIN(F_String_Delete);
VANTOR_BUILTIN(F_String_Insert);
VANTOR_BUILTIN(F_String_Lower);
VANTOR_BUILTIN(F_String_Upper);
VANTOR_BUILTIN(F_String_Repeat);
VANTOR_BUILTIN(F_String_Letters);
VANTOR_BUILTIN(F_String_Digits);
VANTOR_BUILTIN(F_String_LettersDigits);
VANTOR_BUILTIN(F_String_Replace);
VANTOR_BUILTIN(F_String_Replace_All);
VANTOR_BUILTIN(F_String_Count);
VANTOR_BUILTIN(F_String_Hash_To_Newline);
