/*
 * Checks the INI reader and writer, first on text in memory and then on files. The parsing tests
 * load a string and read values back, with a default that reveals missing keys. The editing test
 * compares the whole text that Flush returns, so it fixes order, quoting and line ends as well.
 * The file tests use the fixture's bundle and save folders to show which copy is loaded and when a
 * change reaches the disk.
 */
#include "foundation/ini_file.h"

#include "file_test_support.h"

namespace { namespace VANTOR_UNITY_ID {

// Used as the default, it tells a missing key from an empty value: key="" reads as an empty text,
// while a bare key= reads as absent.
const char* const kAbsent = "<absent>";

TEST(IniParse, OddLinesReadAsDefined) {
  struct Case { const char* text; const char* section; const char* key; const char* expected; } cases[] = {
      {"[s]\n; note\nkey=v\n", "s", "key", "v"},
      {"[s]\r\n# note\r\nkey=v\r\nnext=w\r\n", "s", "key", "v"},
      {"[s]\r\nkey=v\r\nnext=w\r\n", "s", "next", "w"},
      {"[s]\nkey = value  ; note\n", "s", "key", "value"},
      {"[s]\nkey=\"a;b # c\"\n", "s", "key", "a;b # c"},
      {"[s]\nkey = 'x' trailing\n", "s", "key", "x"},
      {"[s]\nkey=\" open to the end\nnext=1\n", "s", "key", " open to the end"},
      {"[s]\nkey=\"\"\n", "s", "key", ""},
      {"[s]\nkey=\nnext=1\n", "s", "key", kAbsent},
      {"[s]\nkey=\nnext=1\n", "s", "next", "1"},
      {"[s]\nkey=   # only a note\n", "s", "key", kAbsent},
      {"[s]\nlast=", "s", "last", kAbsent},
      {"[s]\nkey\t =\tv\t\n", "s", "key", "v"},
      {"orphan=1\n[s]\nk=2\n", "s", "orphan", kAbsent},  // keys before the first section are lost
      {"[s]\nk=1\n[s]\nk=2\nonly=3\n", "s", "k", "2"},    // the last section of a name hides the others
      {"[s]\nk=1\n[s]\nk=2\nonly=3\n", "s", "only", "3"},
      {"[s]\nk=1\n[s]\nk=2\n", "s", "only", kAbsent},
      {"[s]\nk=1\nk=2\n", "s", "k", "2"},                 // duplicate keys: the last one wins
      {"[s]\nno equals here\nk=v\n", "s", "no equals here\nk", "v"},  // a name runs to the next '='
      {"[s]\nno equals at all\n", "s", "no equals at all", kAbsent},
      {"\xEF\xBB\xBF[bom]\nk=v\n", "bom", "k", "v"},
      {"[ spaced name ]\nk=v\n", " spaced name ", "k", "v"},
      {"[s]\nK=v\n", "s", "k", kAbsent},                 // names are case-sensitive
      {"[unterminated\nk=v\n", "unterminated", "k", kAbsent},
  };
  for (const Case& c : cases) {
    IniFile ini;
    // Loading succeeds even for malformed text; bad lines just yield no key.
    EXPECT_TRUE(ini.LoadFromString(c.text));
    EXPECT_STREQ(ini.ReadString(c.section, c.key, kAbsent), c.expected) << c.text;
  }
}

TEST(IniParse, ReadIntUsesLeadingDigits) {
  IniFile ini;
  ini.LoadFromString("[n]\na=12abc\nb=abc\nc=  -7\n");
  EXPECT_EQ(ini.ReadInt("n", "a", 99), 12);
  // The default stands in for a missing key only: text without leading digits reads as 0, not 99.
  EXPECT_EQ(ini.ReadInt("n", "b", 99), 0);
  EXPECT_EQ(ini.ReadInt("n", "c", 99), -7);
  EXPECT_EQ(ini.ReadInt("n", "missing", 99), 99);
  EXPECT_EQ(ini.ReadInt("nowhere", "a", 99), 99);
}

TEST(IniEdit, WriteDeleteAndSerialise) {
  IniFile ini;
  ini.LoadFromString("[a]\nx=1\ny=2\n[b]\nz=3\n");
  // Sections and keys come out newest first, so [b] precedes [a] and y precedes x. Values are
  // quoted and lines end in CR LF, whatever the input used.
  EXPECT_EQ(ini.Flush(), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");

  // Changing an existing key keeps its place, while new keys and sections go to the front, as w
  // and [c] show below.
  EXPECT_TRUE(ini.WriteString("a", "x", "changed"));
  // A null value is stored as an empty text, but a null section or key is refused.
  EXPECT_TRUE(ini.WriteString("c", "new", nullptr));
  EXPECT_TRUE(ini.WriteString("b", "w", "4"));
  EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
  EXPECT_FALSE(ini.WriteString("a", nullptr, "v"));
  EXPECT_TRUE(ini.DeleteKey("a", "y"));
  EXPECT_FALSE(ini.DeleteKey("a", "y"));
  EXPECT_FALSE(ini.DeleteSection("none"));
  EXPECT_EQ(ini.Flush(), "[c]\r\nnew=\"\"\r\n[b]\r\nw=\"4\"\r\nz=\"3\"\r\n[a]\r\nx=\"changed\"\r\n");
  EXPECT_TRUE(ini.DeleteSection("b"));
  EXPECT_STREQ(ini.ReadString("b", "z", "gone"), "gone");
}

using IniFiles = FileAreas;

TEST_F(IniFiles, LoadsSaveCopyFirstAndWritesBackOnlyWhenChanged) {
  Put(working + "settings.ini", "[first]\na=1\n[second]\nb=2\n");
  {
    IniFile ini("settings.ini", true);
    EXPECT_EQ(ini.ReadInt("first", "a", 0), 1);
    // Nothing has changed since loading, so this flush must not create a save copy.
    ini.Flush();
    EXPECT_FALSE(std::filesystem::exists(save + "settings.ini"));
    ini.WriteString("second", "b", "3");
    ini.Flush();
    EXPECT_FALSE(ini.IsDirty());
  }
  // The whole file is written, the untouched section included, and in reversed order.
  EXPECT_EQ(Get(save + "settings.ini"), "[second]\r\nb=\"3\"\r\n[first]\r\na=\"1\"\r\n");
  IniFile again("settings.ini", true);  // the save-area copy now wins over the bundle's
  EXPECT_EQ(again.ReadInt("second", "b", 0), 3);

  IniFile missing("absent.ini", true);
  // A missing file makes Parse fail, yet the object stays usable and answers with defaults.
  EXPECT_FALSE(missing.Parse());
  EXPECT_STREQ(missing.ReadString("s", "k", "default"), "default");
}

TEST_F(IniFiles, SystemCommandFlushesAtOnce) {
  IniFile ini("sub/now.ini", true);
  ini.WriteString("s", "k", "v");
  // Writes to this section are commands and are never stored. An unknown one still returns true
  // but does nothing, so the file must not exist yet.
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
  EXPECT_FALSE(std::filesystem::exists(save + "sub/now.ini"));
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(Get(save + "sub/now.ini"), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

TEST_F(IniFiles, UnwritableFileStaysDirty) {
  IniFile ini("../outside.ini", false);
  ini.WriteString("s", "k", "v");
  // The name leads out of the save folder, so the write fails. The dirty flag stays set, which
  // keeps the change marked as unsaved.
  ini.Flush();
  EXPECT_TRUE(ini.IsDirty());
}

}  }  // namespace
