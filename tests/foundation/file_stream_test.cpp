/*
 * Checks the buffered file streams through real files in the areas set up by FileAreas. Fixtures
 * are placed in the bundle with Put or in the save area with LoadSave_WriteFile, then opened by
 * relative name. Written results are read back from disk with Get, since a stream's output reaches
 * the file at FOpen_Close.
 */
#include "library/file_stream.h"

#include "file_test_support.h"

namespace { namespace VANTOR_UNITY_ID {

using FileStreams = FileAreas;

// Loops on FOpen_Eof and not on a -1 result, because a 0xFF byte also reads as -1. The cast to
// char turns the signed value back into the original byte.
std::string ReadAll(SFOpenFile* stream) {
  std::string text;
  while (!FOpen_Eof(stream)) text += char(FOpen_ReadChar(stream));
  return text;
}

TEST_F(FileStreams, OpenModesPickTheCopyAndTheStart) {
  Put(working + "bom.txt", "\xEF\xBB\xBFline");
  Put(working + "both.txt", "bundle");
  ASSERT_TRUE(LoadSave_WriteFile("both.txt", "save", 4));
  ASSERT_TRUE(LoadSave_WriteFile("save_only.txt", "kept", 4));

  struct Case { const char* name; const char* mode; const char* expected; } cases[] = {
      {"bom.txt", "rt", "line"},
      {"bom.txt", "rb", "\xEF\xBB\xBFline"},
      {"both.txt", "r", "bundle"},        // reading prefers the bundle copy
      {"save_only.txt", "r", "kept"},
      {"both.txt", "w", ""},              // 'w' alone never reads
  };
  for (const Case& c : cases) {
    SFOpenFile* stream = FOpen_Open(c.name, c.mode);
    ASSERT_NE(stream, nullptr) << c.name << " " << c.mode;
    EXPECT_EQ(ReadAll(stream), c.expected) << c.name << " " << c.mode;
    // For a one-letter mode, mode[1] is the terminating NUL, so text mode is expected to be off.
    EXPECT_EQ(stream->m_TextMode, c.mode[1] == 't' ? 1 : 0);
    stream->m_WriteBack = 0;  // leave the files as they are
    FOpen_Close(stream);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(FOpen_Open("missing.txt", "rt"), nullptr);
  testing::internal::GetCapturedStdout();
}

TEST_F(FileStreams, WritingReplacesOrAppendsOnClose) {
  ASSERT_TRUE(LoadSave_WriteFile("log.txt", "old", 3));
  SFOpenFile* stream = FOpen_Open("log.txt", "w");
  // The count is of bytes after conversion: the six given become seven, as the lone \n gains a \r
  // while the existing \r\n stays as it is.
  EXPECT_EQ(FOpen_WriteString(stream, "a\nb\r\nc"), 7);
  EXPECT_EQ(Get(save + "log.txt"), "old");  // nothing is written before the close
  FOpen_Close(stream);
  EXPECT_EQ(Get(save + "log.txt"), "a\r\nb\r\nc");

  Put(working + "notes.txt", "bundle;");
  stream = FOpen_Open("notes.txt", "a");
  EXPECT_EQ(FOpen_Tell(stream), 7);
  EXPECT_EQ(FOpen_WriteString(stream, "\nx"), 3);
  EXPECT_EQ(FOpen_WriteString(stream, ""), 0);
  EXPECT_EQ(FOpen_WriteBytes("\0z", 1, 2, stream), 2);
  FOpen_Close(stream);
  // The save copy starts with the bundle's 7 bytes, then 3 converted and 2 raw ones. The explicit
  // length 12 keeps the embedded NUL from ending the expected string.
  EXPECT_EQ(Get(save + "notes.txt"), std::string("bundle;\r\nx\0z", 12));
  EXPECT_EQ(Get(working + "notes.txt"), "bundle;");

  testing::internal::CaptureStdout();
  stream = FOpen_Open("fresh/new.txt", "a+");
  testing::internal::GetCapturedStdout();
  ASSERT_NE(stream, nullptr);
  FOpen_WriteString(stream, "n");
  FOpen_Close(stream);
  EXPECT_EQ(Get(save + "fresh/new.txt"), "n");
}

TEST_F(FileStreams, ReadingCharactersNumbersAndLineEnds) {
  Put(working + "data.txt", "\x80\xFFq\r\n  12.5e1xyz \t-3 abc");
  SFOpenFile* stream = FOpen_Open("data.txt", "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(FOpen_ReadChar(stream), -128);
  EXPECT_EQ(FOpen_ReadChar(stream), -1);
  EXPECT_FALSE(FOpen_Eoln(stream));
  EXPECT_EQ(FOpen_ReadChar(stream), 'q');
  EXPECT_TRUE(FOpen_Eoln(stream));
  EXPECT_EQ(FOpen_Tell(stream), 3);

  double value = -1;
  // The result counts the six characters of "12.5e1" but not the skipped line end and spaces, so
  // the position moves from 3 to 13.
  EXPECT_EQ(FOpen_ReadReal(stream, &value), 6);
  EXPECT_EQ(value, 125.0);
  EXPECT_EQ(FOpen_Seek(stream, 3, 1), 16);
  EXPECT_EQ(FOpen_ReadReal(stream, &value), 2);
  EXPECT_EQ(value, -3.0);
  // With no number before "abc", the result is 0 and value is overwritten with zero.
  EXPECT_EQ(FOpen_ReadReal(stream, &value), 0);
  EXPECT_EQ(value, 0.0);

  EXPECT_EQ(FOpen_Seek(stream, -1, 2), 23);
  char last = 0;
  EXPECT_EQ(FOpen_Read(&last, 1, 4, stream), 1);
  EXPECT_EQ(last, 'c');
  EXPECT_TRUE(FOpen_Eof(stream));
  EXPECT_TRUE(FOpen_Eoln(stream));
  EXPECT_EQ(FOpen_ReadChar(stream), -1);
  // The failed read still advanced the position, from the 24-byte end to 25.
  EXPECT_EQ(FOpen_Tell(stream), 25);
  // An unknown origin leaves the position alone; the next call shows a target below zero clamped
  // to 0.
  EXPECT_EQ(FOpen_Seek(stream, 5, 9), 25);
  EXPECT_EQ(FOpen_Seek(stream, -100, 1), 0);
  FOpen_Close(stream);
}

}  }  // namespace
