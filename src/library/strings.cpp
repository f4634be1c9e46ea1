/*
 * Does the text work behind the script string functions on null-terminated UTF-8, mostly treating
 * null as an empty text. Positions count from 1, in characters except in the byte routines, and
 * characters are found by decoding from the start, so the cost grows with the position.
 * Replacement runs in two passes that share WalkReplacement: String_ReplacedBytes measures and
 * String_Replace builds, so the size can be judged before memory is taken.
 */
#include "library/strings.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "foundation/memory.h"
#include "foundation/text.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

// The position of the character at index (from 0), or the end of the text.
const char* SkipCharacters(const char* text, int64_t count) {
  while (count > 0 && *text != '\0') {
    UTF8_Decode(text);
    --count;
  }
  return text;
}

void AppendUtf8(std::string& out, uint16_t code) {
  char bytes[3];
  char* cursor = bytes;
  UTF8_Encode(cursor, code);
  out.append(bytes, size_t(cursor - bytes));
}

// Appends the characters of [from, to), decoded and encoded again.
void AppendReencoded(std::string& out, const char* from, const char* to) {
  while (from < to && *from != '\0') AppendUtf8(out, UTF8_Decode(from));
}

template <typename Keep>
std::string Filter(const char* text, Keep keep) {
  std::string out;
  for (const char* p = OrEmpty(text); *p != '\0';) {
    uint16_t code = UTF8_Decode(p);
    // Codes from 128 up are dropped before keep is asked, so String_Letters makes Ao of Año.
    if (code < 128 && keep(int(code))) out.push_back(char(code));
  }
  return out;
}

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The case conversion in the user's locale, back to "C" afterwards.
template <typename Convert>
std::string ConvertCase(const char* text, Convert convert) {
  // The wide-character functions follow the process-wide locale, so it is switched for this loop
  // only. Left in place, it could also change the decimal point that std::snprintf writes in
  // String_Format.
  std::setlocale(LC_ALL, "");
  std::string out;
  for (const char* p = OrEmpty(text); *p != '\0';) AppendUtf8(out, convert(UTF8_Decode(p)));
  std::setlocale(LC_ALL, "C");
  return out;
}

}  // namespace

// Hands over a buffer from MemoryManager that the caller must give back with MemoryManager::Free,
// as Value_ToString does.
char* Value_ToNewString(const SValue& value) {
  int64_t capacity = 64;
  char* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  return buffer;
}

void Value_ToString(SValue& result, const SValue& value) {
  char* text = Value_ToNewString(value);
  SValue_SetString(result, text);
  MemoryManager::Free(text);
}

std::string String_Format(double value, int32_t total, int32_t decimals) {
  // The field as the format text "%<total+decimals>.<decimals>f" would give
  // it (a negative width pads on the right, a negative precision means the
  // default one), with both held to what a text may hold. Past
  // kExactDecimals every decimal of a double is 0, so those are appended
  // rather than printed, and so is the padding.
  constexpr int kExactDecimals = 1100;
  // The sum is taken in 64 bits because two large int32_t values would overflow. A total of 5 with
  // 2 decimals makes a field of 7, so 3.14159 prints as 3.14 behind three spaces.
  const int64_t width = int64_t(total) + int64_t(decimals);
  const int64_t field = std::min<int64_t>(width < 0 ? -width : width, TEXT_MAX_BYTES);
  const int64_t precision = decimals < 0 ? 6 : decimals;
  const int printed = int(std::min<int64_t>(precision, kExactDecimals));
  const int length = std::snprintf(nullptr, 0, "%.*f", printed, value);
  if (length <= 0) return std::string();
  // With 1200 decimals asked for, 1100 are printed and 100 zeros follow. Infinity and NaN have no
  // decimals and get none.
  const int64_t zeros =
      std::isfinite(value) ? std::min<int64_t>(precision - printed, TEXT_MAX_BYTES - length) : 0;
  const int64_t padding = std::max<int64_t>(field - length - zeros, 0);
  std::string out;
  out.reserve(size_t(length + zeros + padding));
  if (width >= 0) out.append(size_t(padding), ' ');
  // std::snprintf also writes a terminator, so one more byte is made room for and dropped again
  // below.
  out.resize(out.size() + size_t(length) + 1);
  std::snprintf(out.data() + out.size() - length - 1, size_t(length) + 1, "%.*f", printed, value);
  out.pop_back();
  out.append(size_t(zeros), '0');
  if (width < 0) out.append(size_t(padding), ' ');
  return out;
}

std::string String_Chr(int32_t code) {
  std::string out;
  if (code < 128) {
    // Negative codes come here too and keep their low 7 bits. If those are 0 the text stays empty,
    // since a 0 byte would end it.
    if ((code & 0x7F) != 0) out.push_back(char(code & 0x7F));
  } else if (code < 2048) {
    // Code 233 becomes 0xC3 0xA9: its upper bits, 3, go into the first byte and its low six, 0x29,
    // into the second.
    out.push_back(char(0xC0 | (code >> 6)));
    out.push_back(char(0x80 | (code & 0x3F)));
  } else {
    uint32_t low = uint32_t(code) & 0xFFFF;
    out.push_back(char(0xE0 | (low >> 12)));
    out.push_back(char(0x80 | ((low >> 6) & 0x3F)));
    out.push_back(char(0x80 | (low & 0x3F)));
  }
  return out;
}

int32_t String_Length(const char* text) { return UTF8_Length(OrEmpty(text)); }

int32_t String_Pos(const char* sub, const char* text) {
  if (!sub || !text || *sub == '\0' || *text == '\0') return 0;
  int32_t n = UTF8_Length(sub);
  // Counts characters, not bytes: c in ééc is found at 3, though four bytes come before it.
  int32_t position = 1;
  for (const char* p = text; *p != '\0'; ++position) {
    if (UTF8_CompareN(p, sub, n) == 0) return position;
    UTF8_Decode(p);
  }
  return 0;
}

std::string String_Copy(const char* text, int32_t index, int32_t count) {
  // An index below 2 means the start, and both skips stop at the end of the text. Index 3 and
  // count 2 on abcdef skip ab and take cd.
  const char* start = SkipCharacters(OrEmpty(text), index < 2 ? 0 : int64_t(index) - 1);
  const char* end = count < 1 ? start : SkipCharacters(start, count);
  return std::string(start, size_t(end - start));
}

std::string String_CharAt(const char* text, int32_t index) {
  const char* at = SkipCharacters(OrEmpty(text), index < 2 ? 0 : int64_t(index) - 1);
  std::string out;
  if (*at != '\0') AppendUtf8(out, UTF8_Decode(at));
  return out;
}

int32_t String_OrdAt(const char* text, int32_t index) {
  const char* at = SkipCharacters(OrEmpty(text), index < 1 ? 0 : int64_t(index) - 1);
  return *at != '\0' ? int32_t(UTF8_DecodeAt(at)) : -1;
}

int32_t String_ByteAt(const char* text, int32_t index) {
  size_t length = std::strlen(OrEmpty(text));
  if (length == 0) return 0;
  // The index is held to the text, so 9 on abc reads the c. The byte comes back signed: 0xC3 gives
  // -61.
  size_t p = index < 1 ? 0 : size_t(index) - 1;
  if (p > length - 1) p = length - 1;
  return int32_t(static_cast<signed char>(text[p]));
}

bool String_SetByteAt(std::string& text, int32_t index, int32_t value) {
  if (index < 1 || size_t(index) > text.size()) return false;
  text[size_t(index) - 1] = char(value & 0xFF);
  // A 0 byte ends the text there, as it does for every script string.
  text.resize(std::strlen(text.c_str()));
  return true;
}

std::string String_Delete(const char* text, int32_t index, int32_t count) {
  text = OrEmpty(text);
  int32_t length = UTF8_Length(text);
  if (count < 1 || index < 1 || index > length) return std::string(text);
  // No more than what is left is removed: index 4 and count 10 on five characters remove 2.
  int64_t removed = count < int64_t(length) - index + 1 ? count : int64_t(length) - index + 1;
  const char* start = SkipCharacters(text, index - 1);
  const char* rest = SkipCharacters(start, removed);
  std::string out(text, size_t(start - text));
  AppendReencoded(out, rest, rest + std::strlen(rest));
  return out;
}

std::string String_Insert(const char* sub, const char* text, int32_t index) {
  text = OrEmpty(text);
  int32_t length = UTF8_Length(text);
  // Index 2 puts sub behind the first character; an index below 1 puts it in front, and one past
  // the end appends it.
  int32_t k = index < 1 ? 0 : (index - 1 < length ? index - 1 : length);
  const char* split = SkipCharacters(text, k);
  std::string out(text, size_t(split - text));
  out += OrEmpty(sub);
  out += split;
  return out;
}

std::string String_Lower(const char* text) {
  return ConvertCase(text, [](uint16_t c) -> uint16_t {
    // ASCII letters are shifted by hand, so their result does not depend on the locale.
    if (c < 128) return (c >= 'A' && c <= 'Z') ? uint16_t(c + ('a' - 'A')) : c;
    return std::iswupper(wint_t(c)) ? uint16_t(std::towlower(wint_t(c))) : c;
  });
}

std::string String_Upper(const char* text) {
  return ConvertCase(text, [](uint16_t c) -> uint16_t {
    if (c < 128) return (c >= 'a' && c <= 'z') ? uint16_t(c - ('a' - 'A')) : c;
    return std::iswlower(wint_t(c)) ? uint16_t(std::towupper(wint_t(c))) : c;
  });
}

int64_t String_RepeatedBytes(const char* text, int32_t count) {
  return count < 1 ? 0 : int64_t(std::strlen(OrEmpty(text))) * count;
}

std::string String_Repeat(const char* text, int32_t count) {
  std::string out;
  if (count < 1) return out;
  size_t length = std::strlen(OrEmpty(text));
  out.reserve(length * size_t(count));
  for (int32_t i = 0; i < count; ++i) out.append(OrEmpty(text), length);
  return out;
}

std::string String_Letters(const char* text) { return Filter(text, IsLetter); }
std::string String_Digits(const char* text) { return Filter(text, IsDigit); }
std::string String_LettersDigits(const char* text) {
  return Filter(text, [](int c) { return IsLetter(c) || IsDigit(c); });
}

namespace {

// Walks the text as the replacement does: piece(from, length) for each run
// kept, match() for each occurrence replaced.
template <typename Piece, typename Match>
void WalkReplacement(const char* text, const char* sub, bool all, Piece piece, Match match) {
  // sub must not be empty, which Replaces sees to: with n at 0 and all set, a match would leave
  // rest where it is and the loop would not end.
  int32_t n = UTF8_Length(sub);
  const char* rest = text;
  while (*rest != '\0') {
    const char* found = rest;
    while (*found != '\0' && UTF8_CompareN(found, sub, n) != 0) UTF8_Decode(found);
    piece(rest, size_t(found - rest));
    if (*found == '\0') return;
    match();
    // The search resumes behind the match, so aa is replaced once in aaa, where String_Count finds
    // it twice.
    rest = SkipCharacters(found, n);
    if (!all) break;
  }
  piece(rest, std::strlen(rest));
}

bool Replaces(const char* text, const char* sub) { return text && *text != '\0' && sub && *sub != '\0'; }

}  // namespace

int64_t String_ReplacedBytes(const char* text, const char* sub, const char* with, bool all) {
  if (!Replaces(text, sub)) return int64_t(std::strlen(OrEmpty(text)));
  const int64_t withLength = int64_t(std::strlen(OrEmpty(with)));
  int64_t bytes = 0;
  // For aXbX with X replaced by two bytes, the pieces give 1 + 1 + 0 and the matches 2 + 2, so 6.
  WalkReplacement(text, sub, all, [&](const char*, size_t length) { bytes += int64_t(length); },
                  [&] { bytes += withLength; });
  return bytes;
}

std::string String_Replace(const char* text, const char* sub, const char* with, bool all) {
  if (!Replaces(text, sub)) return std::string(OrEmpty(text));
  std::string out;
  WalkReplacement(text, sub, all, [&](const char* from, size_t length) { out.append(from, length); },
                  [&] { out += OrEmpty(with); });
  return out;
}

int32_t String_Count(const char* sub, const char* text) {
  if (!text || *text == '\0') return 0;
  // An empty sub counts as the byte length of the text, not its length in characters.
  if (!sub || *sub == '\0') return int32_t(std::strlen(text));
  int32_t n = UTF8_Length(sub);
  int32_t count = 0;
  // Overlapping occurrences count: the scan goes on one character after the
  // start of each match.
  for (const char* p = text; *p != '\0'; UTF8_Decode(p)) {
    if (UTF8_CompareN(p, sub, n) == 0) ++count;
  }
  return count;
}

std::string String_HashToNewline(const char* text) {
  std::string out;
  bool escaped = false;
  for (const char* p = OrEmpty(text); *p != '\0';) {
    const char* start = p;
    uint16_t code = UTF8_Decode(p);
    if (code == '#' && !escaped) out += "\r\n";
    else out.append(start, size_t(p - start));
    // Only the character just before counts: a # behind a backslash is copied, and the backslash
    // stays in the text too. A second backslash does not cancel the first, so a # after two of
    // them is also kept.
    escaped = code == '\\';
  }
  return out;
}
