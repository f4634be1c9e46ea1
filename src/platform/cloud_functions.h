// The cloud, text-codec and digest built-ins of the device services.
#pragma once

#include <optional>
#include <string>

#include "foundation/builtins.h"

// MD5 (sha1 false) or SHA-1 of a text as lower-case hexadecimal: its UTF-8
// bytes, or (unicode) its characters as 16-bit units, low byte first, a
// character past 16 bits as its two UTF-16 units.
std::string Digest_OfText(bool sha1, const char* text, bool unicode);
// The digest of a file of the save area (read in blocks), else of the
// bundle; nothing when the file is in neither.
std::optional<std::string> Digest_OfFile(bool sha1, const char* name);

VANTOR_BUILTIN(F_BASE64_Encode);
VANTOR_BUILTIN(F_BASE64_Decode);
VANTOR_BUILTIN(F_Cloud_FileSave);
VANTOR_BUILTIN(F_Cloud_StringSave);
VANTOR_BUILTIN(F_Cloud_Synchronise);
VANTOR_BUILTIN(F_MD5_StringUTF8);
VANTOR_BUILTIN(F_MD5_StringUnicode);
VANTOR_BUILTIN(F_MD5_File);
VANTOR_BUILTIN(F_SHA1_StringUTF8);
VANTOR_BUILTIN(F_SHA1_StringUnicode);
VANTOR_BUILTIN(F_SHA1_File);
