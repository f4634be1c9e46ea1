/*
 * Checks the string built-ins on UTF-8 text, where positions and lengths count characters from 1
 * and the byte variants count bytes. Most cases pass script values to a handler through CallReal
 * or CallText, so argument conversion is covered along with the result; the formatting cases also
 * compare String_Format with the C library. The last test feeds in text whose final character is
 * cut short. Case mapping depends on the LC_ALL environment variable, which its test changes and
 * puts back.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/text.h"

#include "library/string_functions.h"
#include "library/strings.h"
#include "library_call.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;
using StringTest = LibraryTest;

// Two-byte e acute and the three-byte euro sign.
const std::string kE = "\xC3\xA9";
const std::string kEuro = "\xE2\x82\xAC";

TEST_F(StringTest, LengthsAndCodes) {
  EXPECT_EQ(CallReal(F_String_Length, {Text(kE + kE)}), 2.0);
  EXPECT_EQ(CallReal(F_String_Byte_Length, {Text(kE + kE)}), 4.0);
  EXPECT_EQ(CallReal(F_String_Length, {Text("")}), 0.0);
  // A number is turned into text first: 12 becomes "12", two characters.
  EXPECT_EQ(CallReal(F_String_Length, {Real(12)}), 2.0);
  EXPECT_EQ(CallText(F_Chr, {Real(0x20AC)}), kEuro);
  EXPECT_EQ(CallReal(F_Ord, {Text(kEuro + "x")}), double(0x20AC));
  EXPECT_EQ(CallReal(F_Ord, {Text("")}), 0.0);
  EXPECT_EQ(CallText(F_Chr, {Real(65)}), "A");
  EXPECT_EQ(CallText(F_Chr, {Real(0)}), "");
  // -191 has the low byte 0x41, so its low 7 bits are 65, the letter A.
  EXPECT_EQ(CallText(F_Chr, {Real(-191)}), "A");  // below 128: the low 7 bits
  EXPECT_EQ(CallText(F_Chr, {Real(0xE9)}), kE);
  // The whole code picks the three-byte form, but only 0x0041 is encoded: 0xE0 | 0, then 0x80 | 1,
  // then 0x80 | 1.
  EXPECT_EQ(CallText(F_Chr, {Real(0x10041)}), "\xE0\x81\x81");  // three bytes of the low 16 bits
  // Only the low byte counts, and it comes out raw instead of as UTF-8: 0x1E9 gives 0xE9, and 256
  // has the low byte 0, which leaves the text empty.
  EXPECT_EQ(CallText(F_Ansi_Char, {Real(0x1E9)}), "\xE9");
  EXPECT_EQ(CallText(F_Ansi_Char, {Real(256)}), "");
}

TEST_F(StringTest, PositionsCountCharactersFromOne) {
  struct SCase {
    const char* what;
    TBuiltinHandler handler;
    // Texts are passed before numbers, so this table fits only handlers that take their string
    // arguments first.
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::string expected;
  };
  // A start of 0 counts as 1 for copy and char-at, but delete at 0 removes nothing. A count that
  // runs past the end stops there.
  const SCase cases[] = {
      {"copy", F_String_Copy, {"abcdef"}, {2, 3}, "bcd"},
      {"copy from 0", F_String_Copy, {"abcdef"}, {0, 2}, "ab"},
      {"copy past the rest", F_String_Copy, {"abcdef"}, {5, 10}, "ef"},
      {"copy far past the end", F_String_Copy, {"abc"}, {10, 2}, ""},
      {"copy no count", F_String_Copy, {"abc"}, {1, 0}, ""},
      {"copy multi-byte", F_String_Copy, {"a" + kE + kEuro + "b"}, {2, 2}, kE + kEuro},
      {"char at 0", F_String_Char_At, {"xyz"}, {0}, "x"},
      {"char at 3", F_String_Char_At, {"x" + kE + kEuro}, {3}, kEuro},
      {"char at past the end", F_String_Char_At, {"xyz"}, {4}, ""},
      {"delete", F_String_Delete, {"abcdef"}, {2, 2}, "adef"},
      {"delete the tail", F_String_Delete, {"abcdef"}, {4, 100}, "abc"},
      {"delete at 0", F_String_Delete, {"abc"}, {0, 1}, "abc"},
      {"delete multi-byte", F_String_Delete, {kE + kEuro + kE}, {2, 1}, kE + kE},
      {"repeat", F_String_Repeat, {kE + "-"}, {3}, kE + "-" + kE + "-" + kE + "-"},
      {"repeat none", F_String_Repeat, {"ab"}, {0}, ""},
  };
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (const std::string& t : c.texts) args.push_back(Text(t));
    for (double n : c.numbers) args.push_back(Real(n));
    EXPECT_EQ(CallText(c.handler, std::move(args)), c.expected) << c.what;
  }
  EXPECT_EQ(CallReal(F_String_Ord_At, {Text("a" + kEuro), Real(2)}), double(0x20AC));
  EXPECT_EQ(CallReal(F_String_Ord_At, {Text("ab"), Real(0)}), double('a'));
  // Past the end the answer is -1, whereas position 0 above is read as 1.
  EXPECT_EQ(CallReal(F_String_Ord_At, {Text("ab"), Real(3)}), -1.0);
  // The byte is read as signed: 0xC3 is 195, and 195 - 256 = -61.
  EXPECT_EQ(CallReal(F_String_Byte_At, {Text(kE), Real(1)}), -61.0);
  // An index past the end is held to the last byte.
  EXPECT_EQ(CallReal(F_String_Byte_At, {Text("abc"), Real(9)}), double('c'));
  EXPECT_EQ(CallReal(F_String_Byte_At, {Text(""), Real(1)}), 0.0);
}

TEST_F(StringTest, SearchInsertReplaceCount) {
  // The characters a, b and the euro sign take positions 1 to 3, so the match is at 4, although
  // five bytes precede it.
  EXPECT_EQ(CallReal(F_String_Pos, {Text("c" + kE), Text("ab" + kEuro + "c" + kE)}), 4.0);
  EXPECT_EQ(CallReal(F_String_Pos, {Text("abcd"), Text("abc")}), 0.0);
  EXPECT_EQ(CallReal(F_String_Pos, {Text(""), Text("abc")}), 0.0);
  EXPECT_EQ(CallReal(F_String_Pos, {Text("z"), Text("abc")}), 0.0);
  EXPECT_EQ(CallText(F_String_Insert, {Text("X"), Text("abc"), Real(1)}), "Xabc");
  EXPECT_EQ(CallText(F_String_Insert, {Text("X"), Text("abc"), Real(0)}), "Xabc");
  // A position outside the text is held to its ends: 0 inserts at the front, 99 appends.
  EXPECT_EQ(CallText(F_String_Insert, {Text("X"), Text("abc"), Real(99)}), "abcX");
  EXPECT_EQ(CallText(F_String_Insert, {Text(kEuro), Text(kE + kE), Real(2)}), kE + kEuro + kE);
  // The inserted text is not searched again; otherwise replacing a by aa would never end.
  EXPECT_EQ(CallText(F_String_Replace_All, {Text("aaa"), Text("a"), Text("aa")}), "aaaaaa");
  EXPECT_EQ(CallText(F_String_Replace, {Text("abab"), Text("b"), Text(kEuro)}), "a" + kEuro + "ab");
  EXPECT_EQ(CallText(F_String_Replace_All, {Text(kE + "x" + kE), Text(kE), Text("")}), "x");
  // An empty search text replaces nothing, so the text comes back unchanged.
  EXPECT_EQ(CallText(F_String_Replace_All, {Text("abc"), Text(""), Text("z")}), "abc");
  EXPECT_EQ(CallText(F_String_Replace, {Text("abc"), Text("q"), Text("z")}), "abc");
  // Overlapping matches count: aa starts at positions 1, 2 and 3 of aaaa.
  EXPECT_EQ(CallReal(F_String_Count, {Text("aa"), Text("aaaa")}), 3.0);
  EXPECT_EQ(CallReal(F_String_Count, {Text(kE), Text(kE + kE + "x" + kE)}), 3.0);
  // Unlike string_pos, the count does not answer 0 for an empty search text: it gives 3 for this
  // text of two characters and three bytes.
  EXPECT_EQ(CallReal(F_String_Count, {Text(""), Text(kE + "b")}), 3.0);
  EXPECT_EQ(CallReal(F_String_Count, {Text("a"), Text("")}), 0.0);
}

TEST_F(StringTest, SetByteAtChecksItsIndex) {
  EXPECT_EQ(CallText(F_String_Set_Byte_At, {Text("abc"), Real(2), Real(0x41)}), "aAc");
  EXPECT_EQ(ErrorLast, nullptr);
  // Bytes count from 1, so 4 is the first index past the end; the text comes back unchanged along
  // with the error.
  EXPECT_EQ(CallText(F_String_Set_Byte_At, {Text("abc"), Real(4), Real(0x41)}), "abc");
  EXPECT_TRUE(Reported("string_set_byte_at : index beyond end of string"));
}

TEST_F(StringTest, FiltersAndCase) {
  // The filters keep ASCII only: e acute is dropped even from the letters.
  std::string mixed = "a1" + kE + "B2 " + kEuro + "z";
  EXPECT_EQ(CallText(F_String_Letters, {Text(mixed)}), "aBz");
  EXPECT_EQ(CallText(F_String_Digits, {Text(mixed)}), "12");
  EXPECT_EQ(CallText(F_String_LettersDigits, {Text(mixed)}), "a1B2z");
  EXPECT_EQ(CallText(F_String_Upper, {Text("abc XyZ 9")}), "ABC XYZ 9");
  EXPECT_EQ(CallText(F_String_Lower, {Text("abc XyZ 9")}), "abc xyz 9");
  // Beyond ASCII the user's locale decides.
  const char* saved = std::getenv("LC_ALL");
  // setenv may invalidate the text getenv returned, so it is copied before LC_ALL changes.
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(CallText(F_String_Upper, {Text(kE + kEuro)}), "\xC3\x89" + kEuro);
  EXPECT_EQ(CallText(F_String_Lower, {Text("\xC3\x89")}), kE);
  // An unset variable differs from an empty one, so the pointer is still used here to tell which
  // of the two to restore.
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
  // With nullptr setlocale only queries. Case mapping must not leave the process locale switched,
  // since that could also change the decimal point printf writes.
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(StringTest, FormatAndNewlines) {
  // The field is total plus decimals wide, 3 + 2 = 5, so the four characters of 3.14 get one
  // leading space.
  EXPECT_EQ(CallText(F_String_Format, {Real(3.14159), Real(3), Real(2)}), " 3.14");
  EXPECT_EQ(CallText(F_String_Format, {Text("as is"), Real(3), Real(2)}), "as is");
  EXPECT_EQ(CallText(F_String_Format, {Real(-2), Real(0), Real(0)}), "-2");
  // No fixed-size buffer: wide fields come out whole.
  std::string wide = CallText(F_String_Format, {Real(1), Real(400), Real(0)});
  EXPECT_EQ(wide.size(), 400u);
  EXPECT_EQ(wide.back(), '1');
  // 1e300 has 301 digits before the point; with the point and one decimal that makes 303, far past
  // the field of 2.
  EXPECT_EQ(CallText(F_String_Format, {Real(1e300), Real(1), Real(1)}).size(), 303u);
  // A # becomes carriage return and line feed; after a backslash it stays, and so does the
  // backslash.
  EXPECT_EQ(CallText(F_String_Hash_To_Newline, {Text("a#b")}), "a\r\nb");
  EXPECT_EQ(CallText(F_String_Hash_To_Newline, {Text("a\\#b")}), "a\\#b");
  EXPECT_EQ(CallText(F_String_Hash_To_Newline, {Real(5)}), "5");
}

// Past the decimals a double can have, the decimals are appended as zeros
// and the field is padded by hand: the text is the one the C format gives.
TEST_F(StringTest, FormatMatchesTheFixedPointFormat) {
  struct SCase {
    double value;
    // A negative width aligns to the left in printf, and a negative precision counts as not given,
    // so {1.5, 3, -4} prints six decimals in a left-aligned field of 1.
    int total, decimals;
  };
  // 5e-324 is 2 to the power -1074 and has exactly 1074 decimals, so asking for 1300 reaches past
  // them.
  for (const SCase& c : std::vector<SCase>{{1.0 / 3, 0, 1200},  {5e-324, 2, 1300}, {-1e308, 5, 1150},
                                           {2.5, -1400, 1100}, {-7.25, 1500, 0},   {NAN, 10, 2000},
                                           {-INFINITY, -3000, 1}, {1.5, 3, -4},    {0.1, -10, -2}}) {
    const int width = c.total + c.decimals;
    const int length = std::snprintf(nullptr, 0, "%*.*f", width, c.decimals, c.value);
    // The first snprintf only measures; the second also writes a terminator, which needs the extra
    // byte and is popped before comparing.
    std::string expected(size_t(length) + 1, '\0');
    std::snprintf(expected.data(), expected.size(), "%*.*f", width, c.decimals, c.value);
    expected.pop_back();
    EXPECT_EQ(String_Format(c.value, c.total, c.decimals), expected) << c.value << " " << c.total << " " << c.decimals;
  }
  // Fields and decimals past what a text may hold are held to it.
  EXPECT_EQ(String_Format(1, 2000000000, 0).size(), size_t(TEXT_MAX_BYTES));
  // The width here is -2000000000 + 2000000000 = 0, so it is the decimals alone that run into the
  // limit.
  EXPECT_EQ(String_Format(1, -2000000000, 2000000000).size(), size_t(TEXT_MAX_BYTES));
}

TEST_F(StringTest, TruncatedSequencesAreOneCharacter) {
  // A lead byte that announces more bytes than the text holds.
  const std::string cut2 = "ab\xC3";
  // 0xE2 announces three bytes and only two follow the a, counting itself; the cut character still
  // counts as one.
  const std::string cut3 = "a\xE2\x82";
  EXPECT_EQ(CallReal(F_String_Length, {Text(cut2)}), 3.0);
  EXPECT_EQ(CallReal(F_String_Length, {Text(cut3)}), 2.0);
  EXPECT_EQ(CallText(F_String_Copy, {Text(cut3), Real(2), Real(5)}), "\xE2\x82");
  // Char-at, delete and upper complete the cut character with 0x80 for the missing byte, while
  // copy, replace and insert return the bytes as they were.
  EXPECT_EQ(CallText(F_String_Char_At, {Text(cut2), Real(3)}), "\xC3\x80");
  // The text holds two characters, so position 3 is past the end.
  EXPECT_EQ(CallReal(F_String_Ord_At, {Text(cut3), Real(3)}), -1.0);
  EXPECT_EQ(CallReal(F_String_Pos, {Text("\xE2\x82\xAC"), Text(cut3)}), 0.0);
  EXPECT_EQ(CallText(F_String_Delete, {Text(cut3), Real(1), Real(1)}), "\xE2\x82\x80");
  EXPECT_EQ(CallReal(F_String_Count, {Text("\xC3"), Text(cut2)}), 1.0);
  EXPECT_EQ(CallText(F_String_Upper, {Text(cut2)}), "AB\xC3\x80");
  EXPECT_EQ(CallText(F_String_Replace_All, {Text(cut2), Text("b"), Text("")}), "a\xC3");
  EXPECT_EQ(CallText(F_String_Insert, {Text("x"), Text(cut3), Real(3)}), cut3 + "x");
}

}  }  // namespace
