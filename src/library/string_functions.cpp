/*
 * Unpacks script arguments for the string functions, hands them to the String_ routines and stores
 * the text or number they return in result. Those routines work on plain C strings and
 * std::string, so the handling of script values stays here. Where a call inserts, repeats or
 * replaces with a longer text, the byte size is worked out and put to Text_SizeAllowed before the
 * text is built, and a refusal gives an empty text.
 */
#include "library/string_functions.h"

#include <cstring>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "library/builtin_handler.h"
#include "library/strings.h"

namespace {

}  // namespace

VANTOR_BUILTIN_ARGS(F_String_Format, 3) {
  // A string is handed back as it is, with the width and decimals ignored; only other values go on
  // to be formatted as a number.
  if (args[0].kind == VALUE_STRING) {
    SValue_Free(result);
    SValue_Copy(result, args[0]);
    return;
  }
  double value = Arg_GetReal(args, 0);
  Builtin_SetText(result, String_Format(value, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_Chr, 1) { Builtin_SetText(result, String_Chr(Arg_GetInt32(args, 0))); }

VANTOR_BUILTIN_ARGS(F_Ansi_Char, 1) {
  // Only the low byte counts, so 321 gives the same as 65, the letter A, and 0 or 256 gives an
  // empty text.
  char text[2] = {char(Arg_GetInt32(args, 0) & 0xFF), '\0'};
  SValue_SetString(result, text);
}

VANTOR_BUILTIN_ARGS(F_Ord, 1) {
  const char* text = Arg_GetString(args, 0);
  // The test on *text keeps an empty text away from the decoder and answers 0 for it.
  SValue_SetReal(result, text && *text ? UTF8_DecodeAt(text) : 0);
}

VANTOR_BUILTIN_ARGS(F_String_Length, 1) { SValue_SetReal(result, String_Length(Arg_GetString(args, 0))); }

VANTOR_BUILTIN_ARGS(F_String_Byte_Length, 1) {
  const char* text = Arg_GetString(args, 0);
  SValue_SetReal(result, text ? double(std::strlen(text)) : 0.0);
}

VANTOR_BUILTIN_ARGS(F_String_Pos, 2) {
  const char* sub = Arg_GetString(args, 0);
  SValue_SetReal(result, String_Pos(sub, Arg_GetString(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_String_Copy, 3) {
  const char* text = Arg_GetString(args, 0);
  Builtin_SetText(result, String_Copy(text, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_String_Char_At, 2) {
  const char* text = Arg_GetString(args, 0);
  Builtin_SetText(result, String_CharAt(text, Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_String_Ord_At, 2) {
  const char* text = Arg_GetString(args, 0);
  SValue_SetReal(result, String_OrdAt(text, Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_String_Byte_At, 2) {
  const char* text = Arg_GetString(args, 0);
  SValue_SetReal(result, String_ByteAt(text, Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_String_Set_Byte_At, 3) {
  const char* text = Arg_GetString(args, 0);
  // The byte is changed in a copy, so the argument's own text is untouched. A refused index leaves
  // the copy as it was.
  std::string copy = text ? text : "";
  if (!String_SetByteAt(copy, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)))
    Error_ShowRuntime("string_set_byte_at : index beyond end of string", false);
  Builtin_SetText(result, copy);
}

VANTOR_BUILTIN_ARGS(F_String_Delete, 3) {
  const char* text = Arg_GetString(args, 0);
  Builtin_SetText(result, String_Delete(text, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_String_Insert, 3) {
  const char* sub = Arg_GetString(args, 0);
  const char* text = Arg_GetString(args, 1);
  // Both lengths are widened to 64 bits before the sum, so two long texts can't overflow it, and
  // null counts as no bytes.
  if (!Text_SizeAllowed(int64_t(std::strlen(sub ? sub : "")) + int64_t(std::strlen(text ? text : "")), "string_insert"))
    return Builtin_SetText(result, std::string());
  Builtin_SetText(result, String_Insert(sub, text, Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_String_Lower, 1) { Builtin_SetText(result, String_Lower(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_String_Upper, 1) { Builtin_SetText(result, String_Upper(Arg_GetString(args, 0))); }

VANTOR_BUILTIN_ARGS(F_String_Repeat, 2) {
  const char* text = Arg_GetString(args, 0);
  const int32_t count = Arg_GetInt32(args, 1);
  // Asked before String_Repeat, which reserves the whole size at once.
  if (!Text_SizeAllowed(String_RepeatedBytes(text, count), "string_repeat"))
    return Builtin_SetText(result, std::string());
  Builtin_SetText(result, String_Repeat(text, count));
}

VANTOR_BUILTIN_ARGS(F_String_Letters, 1) { Builtin_SetText(result, String_Letters(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_String_Digits, 1) { Builtin_SetText(result, String_Digits(Arg_GetString(args, 0))); }
VANTOR_BUILTIN_ARGS(F_String_LettersDigits, 1) {
  Builtin_SetText(result, String_LettersDigits(Arg_GetString(args, 0)));
}

namespace {
void Replace(SValue& result, SValue* args, bool all) {
  const char* text = Arg_GetString(args, 0);
  const char* sub = Arg_GetString(args, 1);
  const char* with = Arg_GetString(args, 2);
  // Null has to leave here, since std::strlen below can't take it.
  if (!text) {
    SValue_SetString(result, nullptr);
    return;
  }
  // Only a text that grows is held to the limit.
  const int64_t bytes = String_ReplacedBytes(text, sub, with, all);
  // Replacing a with bb in aaa gives 6 bytes against 3 and is put to the limit; replacing aa with
  // b gives 2 and is not.
  if (bytes > int64_t(std::strlen(text)) && !Text_SizeAllowed(bytes, all ? "string_replace_all" : "string_replace"))
    return Builtin_SetText(result, std::string());
  Builtin_SetText(result, String_Replace(text, sub, with, all));
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_String_Replace, 3) { Replace(result, args, false); }
VANTOR_BUILTIN_ARGS(F_String_Replace_All, 3) { Replace(result, args, true); }

VANTOR_BUILTIN_ARGS(F_String_Count, 2) {
  const char* sub = Arg_GetString(args, 0);
  SValue_SetReal(result, String_Count(sub, Arg_GetString(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_String_Hash_To_Newline, 1) {
  if (SValue_Kind(args[0]) == VALUE_STRING) {
    Builtin_SetText(result, String_HashToNewline(args[0].pRefString ? args[0].pRefString->m_pString : nullptr));
    return;
  }
  // Any other kind is first turned into a text that this handler owns, freed once the converted
  // copy has been made.
  char* text = Value_ToNewString(args[0]);
  Builtin_SetText(result, String_HashToNewline(text));
  MemoryManager::Free(text);
}
