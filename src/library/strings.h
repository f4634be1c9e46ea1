// The text operations of the string built-ins. Texts are UTF-8 of 16-bit code
// points (foundation/text.h); positions and counts are in characters from 1.
// A null text reads as the empty text. Decoding never passes the terminating
// NUL, so a sequence cut short by the end of the text is one character.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

// A new text of the value by the value-to-text rule (release with
// MemoryManager::Free); used by the draw-variable action.
char* Value_ToNewString(const SValue& value);
// result becomes a string holding the value's text form.
void Value_ToString(SValue& result, const SValue& value);

// value formatted fixed-point in a field of total + decimals characters;
// the field and the decimals are held to what a text may hold
// (TEXT_MAX_BYTES), so the text never passes it.
std::string String_Format(double value, int32_t total, int32_t decimals);
// One character of the code point: below 128 (negative codes too) the byte
// code & 0x7F, below 2048 two bytes, else three bytes of the low 16 bits; the
// empty text for a 0 byte.
std::string String_Chr(int32_t code);
int32_t String_Length(const char* text);
// Position of the first occurrence from 1; 0 when absent or either is empty.
int32_t String_Pos(const char* sub, const char* text);
std::string String_Copy(const char* text, int32_t index, int32_t count);
// The character at index (index below 2 is the first); empty past the end.
std::string String_CharAt(const char* text, int32_t index);
// The code point at index (below 1 is the first); -1 past the end.
int32_t String_OrdAt(const char* text, int32_t index);
// The byte at index (below 1 the first, past the end the last) as a signed byte.
int32_t String_ByteAt(const char* text, int32_t index);
// False (text unchanged) when index is not in 1..byte length.
bool String_SetByteAt(std::string& text, int32_t index, int32_t value);
std::string String_Delete(const char* text, int32_t index, int32_t count);
std::string String_Insert(const char* sub, const char* text, int32_t index);
std::string String_Lower(const char* text);
std::string String_Upper(const char* text);
std::string String_Repeat(const char* text, int32_t count);
// The bytes String_Repeat would answer, without making the text.
int64_t String_RepeatedBytes(const char* text, int32_t count);
// Only ASCII letters (digits, or both) in order.
std::string String_Letters(const char* text);
std::string String_Digits(const char* text);
std::string String_LettersDigits(const char* text);
// The first (every) occurrence of sub replaced; replaced text is not searched again.
std::string String_Replace(const char* text, const char* sub, const char* with, bool all);
// The bytes String_Replace would answer, without making the text.
int64_t String_ReplacedBytes(const char* text, const char* sub, const char* with, bool all);
// Occurrences, overlapping ones included; the byte length for an empty sub.
int32_t String_Count(const char* sub, const char* text);
// '#' becomes CR LF unless a '\' precedes it (the '\' stays).
std::string String_HashToNewline(const char* text);
