// The file area: binary, text and legacy files, whole files, names and
// searches, INI files, JSON, CSV and zip archives, over a temporary bundle
// and save area.
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ds_fixture.h"
#include "foundation/file_layer.h"
#include "library/csv.h"
#include "library/ds_core.h"
#include "library/ds_grid.h"
#include "library/ds_list.h"
#include "library/ds_map.h"
#include "library/file_functions.h"
#include "library/file_slots.h"
#include "library/json_services.h"
#include "runner/command_unzip.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

using namespace dstest;

namespace {

// Gives a test its own temporary root with a bundle and a save folder below it. The root itself
// belongs to neither, so a file turning up there shows that a name led outside. Only the bundle
// folder is made here; the save folder appears when something is first written, and one test
// relies on its absence.
struct FileArea : DsTest {
  std::filesystem::path root;
  void SetUp() override {
    DsTest::SetUp();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    std::filesystem::create_directories(root / "bundle");
    Platform_SetBundleDirectory((root / "bundle").string() + "/");
    Platform_SetSaveDirectory((root / "save").string() + "/");
    FileSlots_Reset();
  }
  void TearDown() override {
    // Closing comes first, while the save folder is still set and present, because binary files
    // left open are written at this point. Only then are the folders unset and the tree removed.
    FileSlots_CloseAll();
    FileSlots_Reset();
    Ini_Discard();
    Platform_SetSaveDirectory("");
    Platform_SetBundleDirectory("");
    std::filesystem::remove_all(root);
    DsTest::TearDown();
  }
  // A file that can't be opened reads as an empty string, so an empty result doesn't prove that
  // the file exists; InSave tells the two apart.
  static std::string Get(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file, so the bytes are on disk before the next call reads them.
  static void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Save(const std::string& name) const { return Get(root / "save" / name); }
  bool InSave(const std::string& name) const { return std::filesystem::exists(root / "save" / name); }
};

TEST_F(FileArea, BinaryFilesReadWriteAndReachTheDiskOnClose) {
  double slot = CallReal(F_FileBin_Open, {Text("bin/data.bin"), Real(1)});
  ASSERT_EQ(slot, 1);
  // A byte keeps the low eight bits of the number: 300 - 256 = 44, which is the \x2c expected
  // below.
  for (int b : {7, 300, 9}) Call(F_FileBin_WriteByte, {Real(slot), Real(b)});
  // Three bytes are written, so position 5 lies past the end; the next write fills offsets 3 and 4
  // and makes the size 6.
  Call(F_FileBin_Seek, {Real(slot), Real(5)});
  Call(F_FileBin_WriteByte, {Real(slot), Real(1)});  // the gap fills with zeros
  EXPECT_EQ(CallReal(F_FileBin_Size, {Real(slot)}), 6);
  EXPECT_EQ(CallReal(F_FileBin_Position, {Real(slot)}), 6);
  EXPECT_FALSE(InSave("bin/data.bin"));
  Call(F_FileBin_Close, {Real(slot)});
  // The length 6 must be given, since the text holds zero bytes and would otherwise end at the
  // first of them.
  EXPECT_EQ(Save("bin/data.bin"), std::string("\x07\x2c\x09\x00\x00\x01", 6));

  slot = CallReal(F_FileBin_Open, {Text("bin/data.bin"), Real(0)});
  EXPECT_EQ(CallReal(F_FileBin_ReadByte, {Real(slot)}), 7);
  Call(F_FileBin_WriteByte, {Real(slot), Real(99)});  // read-only: nothing, no report
  EXPECT_EQ(Reported(""), 0);
  // A negative position is raised to 0 instead of failing.
  Call(F_FileBin_Seek, {Real(slot), Real(-4)});
  EXPECT_EQ(CallReal(F_FileBin_Position, {Real(slot)}), 0);
  // Position 6 equals the size, so the seek is allowed but there is no byte to read: the result is
  // 0, with one report.
  Call(F_FileBin_Seek, {Real(slot), Real(6)});
  EXPECT_EQ(CallReal(F_FileBin_ReadByte, {Real(slot)}), 0);
  EXPECT_EQ(Reported("Error reading byte."), 1);
  Call(F_FileBin_Close, {Real(slot)});
  EXPECT_EQ(Save("bin/data.bin").size(), 6u);

  EXPECT_EQ(CallReal(F_FileBin_Open, {Text("nowhere.bin"), Real(0)}), -1);
  // slot still holds the number of the file closed above, so this is a second close, which
  // reports.
  Call(F_FileBin_Close, {Real(slot)});
  EXPECT_EQ(Reported("Trying to close unopened file."), 1);
  Call(F_FileBin_Position, {Real(40)});
  EXPECT_EQ(Reported("File is not opened."), 1);
}

TEST_F(FileArea, SlotsRunOutAfterThirtyOne) {
  // Binary and text files count their slots separately: both opens in one round return the same i,
  // from 1 to 31.
  for (int i = 1; i <= 31; ++i) {
    EXPECT_EQ(CallReal(F_FileBin_Open, {Text("f" + std::to_string(i)), Real(1)}), i);
    EXPECT_EQ(CallReal(F_FileText_OpenFromString, {Text("x")}), i);
  }
  EXPECT_EQ(CallReal(F_FileBin_Open, {Text("more"), Real(1)}), -1);
  EXPECT_EQ(CallReal(F_FileText_OpenFromString, {Text("x")}), -1);
  // One report comes from the binary open and one from the text open.
  EXPECT_EQ(Reported("Cannot open another file (maximum exceeded)."), 2);
  // Closing frees the number, and the next open takes slot 4 again.
  Call(F_FileText_Close, {Real(4)});
  EXPECT_EQ(CallReal(F_FileText_OpenFromString, {Text("y")}), 4);
  // A text opened from a string writes nothing anywhere.
  for (int i = 1; i <= 31; ++i) Call(F_FileText_Close, {Real(i)});
  EXPECT_FALSE(InSave("FileFromString"));
  EXPECT_EQ(CallReal(F_FileText_OpenFromString, {Real(3)}), -1);
}

TEST_F(FileArea, BundleFilesAreReadThereAndWrittenToTheSaveArea) {
  Put(root / "bundle/shipped.bin", "AB");
  // Mode 2 reads and writes. Reading starts from the shipped bytes, while the changed file goes to
  // the save folder on close and the bundle copy keeps its two bytes.
  double slot = CallReal(F_FileBin_Open, {Text("shipped.bin"), Real(2)});
  ASSERT_GT(slot, 0);
  EXPECT_EQ(CallReal(F_FileBin_ReadByte, {Real(slot)}), 'A');
  Call(F_FileBin_Seek, {Real(slot), Real(2)});
  Call(F_FileBin_WriteByte, {Real(slot), Real('C')});
  Call(F_FileBin_Close, {Real(slot)});
  EXPECT_EQ(Save("shipped.bin"), "ABC");
  EXPECT_EQ(Get(root / "bundle/shipped.bin"), "AB");

  Put(root / "bundle/log.txt", "one\n");
  // Appending to a file that exists only in the bundle starts from its content, so the saved file
  // holds the shipped line as well as the new text.
  slot = CallReal(F_FileText_OpenAppend, {Text("log.txt")});
  Call(F_FileText_WriteString, {Real(slot), Text("two")});
  Call(F_FileText_Close, {Real(slot)});
  EXPECT_EQ(Save("log.txt"), "one\ntwo");
  EXPECT_EQ(Get(root / "bundle/log.txt"), "one\n");
}

TEST_F(FileArea, TextReadingRules) {
  // The literal is split after \xBF because a hex escape takes in all hex digits that follow, and
  // a, b and c are hex digits.
  Put(root / "save/lines.txt", "\xEF\xBB\xBF" "abc\r\ndef\nlast");
  double slot = CallReal(F_FileText_OpenRead, {Text("lines.txt")});
  ASSERT_GT(slot, 0);
  EXPECT_EQ(CallText(F_FileText_ReadString, {Real(slot)}), "abc");  // the byte-order mark is skipped
  EXPECT_EQ(CallReal(F_FileText_Eoln, {Real(slot)}), 1);
  // ReadString stopped in front of the line end, so ReadLn returns what is left of the line, here
  // just its terminator. Terminators come back as they stand in the file, \r\n or \n.
  EXPECT_EQ(CallText(F_FileText_ReadLn, {Real(slot)}), "\r\n");
  EXPECT_EQ(CallText(F_FileText_ReadLn, {Real(slot)}), "def\n");
  EXPECT_EQ(CallText(F_FileText_ReadString, {Real(slot)}), "last");
  EXPECT_EQ(CallReal(F_FileText_Eof, {Real(slot)}), 1);
  EXPECT_EQ(CallText(F_FileText_ReadLn, {Real(slot)}), "");
  Call(F_FileText_WriteString, {Real(slot), Text("x")});
  EXPECT_EQ(Reported("File not opened for writing."), 1);
  Call(F_FileText_Close, {Real(slot)});
  // The slot number is stale now, and the report differs from the one for writing to a file opened
  // for reading.
  Call(F_FileText_ReadString, {Real(slot)});
  EXPECT_EQ(Reported("File is not opened for reading."), 1);

  slot = CallReal(F_FileText_OpenFromString, {Text("  12.5xyz\n-3e2")});
  // Leading blanks are skipped and the longest number is taken; reading stops at the x, so xyz is
  // still there for ReadLn.
  EXPECT_EQ(CallReal(F_FileText_ReadReal, {Real(slot)}), 12.5);
  EXPECT_EQ(CallText(F_FileText_ReadLn, {Real(slot)}), "xyz\n");
  EXPECT_EQ(CallReal(F_FileText_ReadReal, {Real(slot)}), -300);
  // At the end of the text there is no number left, and the result is 0.
  EXPECT_EQ(CallReal(F_FileText_ReadReal, {Real(slot)}), 0);
  Call(F_FileText_Close, {Real(slot)});

  EXPECT_EQ(CallReal(F_FileText_OpenRead, {Text("missing.txt")}), -1);
  // A name that climbs out of the folders gives the same -1 as a missing file.
  EXPECT_EQ(CallReal(F_FileText_OpenRead, {Text("../../etc/hostname")}), -1);
}

TEST_F(FileArea, TextWritingRules) {
  double slot = CallReal(F_FileText_OpenWrite, {Text("out/w.txt")});
  ASSERT_GT(slot, 0);
  // A bare \n is written as \r\n, while an existing \r\n isn't doubled. Each real is followed by a
  // space, hence the trailing one in the expected text.
  Call(F_FileText_WriteString, {Real(slot), Text("a\nb\r\nc")});
  Call(F_FileText_WriteLn, {Real(slot)});
  Call(F_FileText_WriteReal, {Real(slot), Real(0.5)});
  Call(F_FileText_WriteReal, {Real(slot), Real(3)});
  EXPECT_FALSE(InSave("out/w.txt"));
  Call(F_FileText_Close, {Real(slot)});
  EXPECT_EQ(Save("out/w.txt"), "a\r\nb\r\nc\r\n0.5 3 ");
  // A text file still open at the end is not written; a binary one is.
  slot = CallReal(F_FileText_OpenWrite, {Text("out/left.txt")});
  Call(F_FileText_WriteString, {Real(slot), Text("lost")});
  const double binary = CallReal(F_FileBin_Open, {Text("out/left.bin"), Real(1)});
  Call(F_FileBin_WriteByte, {Real(binary), Real(65)});
  // CloseAll treats the two kinds differently: it writes out the binary file's byte but drops the
  // text that was never closed.
  FileSlots_CloseAll();
  EXPECT_FALSE(InSave("out/left.txt"));
  EXPECT_EQ(Save("out/left.bin"), "A");
  // A name leading out of the save area opens nothing.
  EXPECT_EQ(CallReal(F_FileText_OpenWrite, {Text("../escape.txt")}), -1);
  EXPECT_FALSE(std::filesystem::exists(root / "escape.txt"));
}

TEST_F(FileArea, LegacyFilesStayInTheSaveArea) {
  // The legacy functions take no slot and work on one current file. Their format differs too:
  // lines end in a plain \n, and a real is padded to ten characters with four decimals, so 0.5
  // becomes four spaces and 0.5000.
  Call(F_File_OpenWrite, {Text("legacy.txt")});
  Call(F_File_WriteString, {Text("line")});
  Call(F_File_WriteLn, {});
  Call(F_File_WriteReal, {Real(0.5)});
  Call(F_File_Close, {});
  EXPECT_EQ(Save("legacy.txt"), "line\n    0.5000");

  Call(F_File_OpenRead, {Text("legacy.txt")});
  EXPECT_EQ(CallText(F_File_ReadString, {}), "line");
  // ReadString left the line end unread; ReadReal passes over it and the padding to reach the
  // number.
  EXPECT_EQ(CallReal(F_File_ReadReal, {}), 0.5);
  EXPECT_EQ(CallText(F_File_ReadLn, {}), "");
  EXPECT_EQ(CallReal(F_File_Eof, {}), 1);
  Call(F_File_WriteString, {Text("x")});
  EXPECT_EQ(Reported("File not opened for writing."), 1);
  Call(F_File_Close, {});

  // The write and close still run after the refused open, and must not create a file either. The
  // first name would land beside the root, the second directly under /.
  for (const char* name : {"../../legacy-escape.txt", "/tmp/../legacy-escape.txt"}) {
    Call(F_File_OpenWrite, {Text(name)});
    Call(F_File_WriteString, {Text("x")});
    Call(F_File_Close, {});
  }
  EXPECT_FALSE(std::filesystem::exists(root / "legacy-escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "legacy-escape.txt"));
  EXPECT_FALSE(std::filesystem::exists("/legacy-escape.txt"));
}

TEST_F(FileArea, WholeFilesAndDirectories) {
  Put(root / "bundle/only.txt", "b");
  EXPECT_EQ(CallReal(F_File_Exists, {Text("only.txt")}), 1);
  // Delete works on the save folder only, so a file that is just in the bundle gives 0 and stays.
  EXPECT_EQ(CallReal(F_File_Delete, {Text("only.txt")}), 0);
  EXPECT_TRUE(std::filesystem::exists(root / "bundle/only.txt"));
  // Copy returns 0 on success and -1 when the source is missing, unlike rename and delete, where 1
  // means success. It finds its source in the bundle and makes the folders of the target.
  EXPECT_EQ(CallReal(F_File_Copy, {Text("only.txt"), Text("new/dir/copy.txt")}), 0);
  EXPECT_EQ(Save("new/dir/copy.txt"), "b");
  // Rename doesn't make folders, so the missing absent/ makes it fail and the source stays for the
  // next call.
  EXPECT_EQ(CallReal(F_File_Rename, {Text("new/dir/copy.txt"), Text("absent/x.txt")}), 0);
  EXPECT_EQ(CallReal(F_File_Rename, {Text("new/dir/copy.txt"), Text("moved.txt")}), 1);
  EXPECT_EQ(Save("moved.txt"), "b");
  EXPECT_EQ(CallReal(F_File_Rename, {Text("moved.txt"), Text("../outside.txt")}), 0);
  // This succeeds only because the refused rename above left moved.txt in place.
  EXPECT_EQ(CallReal(F_File_Delete, {Text("moved.txt")}), 1);
  EXPECT_EQ(CallReal(F_File_Exists, {Text("moved.txt")}), 0);
  EXPECT_EQ(CallReal(F_File_Copy, {Text("nothing.txt"), Text("x.txt")}), -1);

  EXPECT_EQ(CallReal(F_Directory_Create, {Text("a/b/c")}), 1);
  EXPECT_EQ(CallReal(F_Directory_Exists, {Text("a/b")}), 1);
  EXPECT_EQ(CallReal(F_Directory_Exists, {Text("a/z")}), 0);
  EXPECT_EQ(CallReal(F_Directory_Create, {Text("../../made")}), 0);
}

TEST_F(FileArea, FindListsTheSaveAreaFirstAndNothingOutside) {
  Put(root / "save/b.dat", "");
  Put(root / "bundle/a.dat", "");
  Put(root / "bundle/b.dat", "");
  // This file lies beside the two folders, where the climbing patterns below would find it if they
  // were followed.
  Put(root / "secret.dat", "");
  // b.dat is in both folders but is listed once, from the save folder; a.dat follows from the
  // bundle. Past the end, further calls keep returning an empty string.
  EXPECT_EQ(CallText(F_File_FindFirst, {Text("*.dat"), Real(0)}), "b.dat");
  EXPECT_EQ(CallText(F_File_FindNext, {}), "a.dat");
  EXPECT_EQ(CallText(F_File_FindNext, {}), "");
  EXPECT_EQ(CallText(F_File_FindNext, {}), "");
  // The wildcard .* would also match the parent entry .., so a wildcard in the folder part is
  // tried as well as a plain climb.
  for (const char* pattern : {"../*.dat", ".*/secret.dat", "../../*/secret.dat", "/*"})
    EXPECT_EQ(CallText(F_File_FindFirst, {Text(pattern), Real(0)}), "") << pattern;
  Call(F_File_FindClose, {});
  EXPECT_EQ(CallText(F_File_FindNext, {}), "");
}

TEST_F(FileArea, FileNames) {
  // The second row shows that the functions split differently: the name is cut at the backslash,
  // but the extension runs from the last dot even across it, so .d\file is the extension and
  // changing it leaves dir.new.
  struct {
    const char* path;
    const char* name;
    const char* ext;
    const char* changed;  // with ".new"
  } cases[] = {
      {"dir/sub/file.txt", "file.txt", ".txt", "dir/sub/file.new"},
      {"dir.d\\file", "file", ".d\\file", "dir.new"},
      {"plain", "plain", "", "plain.new"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CallText(F_Filename_Name, {Text(c.path)}), c.name) << c.path;
    EXPECT_EQ(CallText(F_Filename_Ext, {Text(c.path)}), c.ext) << c.path;
    EXPECT_EQ(CallText(F_Filename_ChangeExt, {Text(c.path), Text(".new")}), c.changed) << c.path;
  }
  // An extension given without its dot gets one.
  EXPECT_EQ(CallText(F_Filename_ChangeExt, {Text("plain"), Text("new")}), "plain.new");
  EXPECT_EQ(CallText(F_Filename_Path, {Text("dir/sub/file.txt")}), "dir/sub/");
  EXPECT_EQ(CallText(F_Filename_Dir, {Text("dir//file.txt")}), "dir");
  // A bare name is given the folder where the file is found, so here.txt yields the save folder
  // and absent.txt an empty string.
  Put(root / "save/here.txt", "");
  EXPECT_EQ(CallText(F_Filename_Path, {Text("here.txt")}), (root / "save").string() + "/");
  EXPECT_EQ(CallText(F_Filename_Dir, {Text("here.txt")}), (root / "save").string());
  EXPECT_EQ(CallText(F_Filename_Path, {Text("absent.txt")}), "");
  EXPECT_EQ(CallText(F_Filename_Drive, {Text("c/d")}), "c/d");
  // Starting programs isn't supported: both calls return -1.
  EXPECT_EQ(CallReal(F_Execute_Program, {Text("ls"), Text(""), Real(1)}), -1);
  EXPECT_EQ(CallReal(F_Execute_Shell, {Text("ls"), Text("")}), -1);
  EXPECT_EQ(CallText(F_Parameter_String, {Real(-1)}), "");
}

TEST_F(FileArea, IniFlushFormAndReads) {
  Call(F_Ini_OpenFromString, {Text("[s]\r\nk=\"v\"\r\nnum=12abc\r\n")});
  // Section n is added after s, and y after x. The closing text lists the newest first, for
  // sections and for keys, with values quoted and reals at six decimals.
  Call(F_Ini_WriteReal, {Text("n"), Text("x"), Real(1)});
  Call(F_Ini_WriteString, {Text("n"), Text("y"), Text("text")});
  EXPECT_EQ(CallText(F_Ini_ReadString, {Text("s"), Text("k"), Text("d")}), "v");
  // Section and key names are case-sensitive, so S and K miss and the default is returned as text:
  // 5 as "5", but 2.5 with two decimals as "2.50".
  EXPECT_EQ(CallText(F_Ini_ReadString, {Text("S"), Text("k"), Real(5)}), "5");
  EXPECT_EQ(CallText(F_Ini_ReadString, {Text("s"), Text("K"), Real(2.5)}), "2.50");
  // A value is read as its leading number, so 12abc gives 12.
  EXPECT_EQ(CallReal(F_Ini_ReadReal, {Text("s"), Text("num"), Real(0)}), 12);
  EXPECT_EQ(CallReal(F_Ini_ReadReal, {Text("s"), Text("none"), Real(7)}), 7);
  EXPECT_EQ(CallReal(F_Ini_KeyExists, {Text("n"), Text("x")}), 1);
  EXPECT_EQ(CallReal(F_Ini_SectionExists, {Text("q")}), 0);
  EXPECT_EQ(CallText(F_Ini_Close, {}),
            "[n]\r\ny=\"text\"\r\nx=\"1.000000\"\r\n[s]\r\nnum=\"12abc\"\r\nk=\"v\"\r\n");
  // An INI opened from a string has no file behind it, and closing it doesn't even create the save
  // folder.
  EXPECT_FALSE(std::filesystem::exists(root / "save"));

  // After the close no INI is open: a read reports and returns its default, here 4.
  EXPECT_EQ(CallReal(F_Ini_ReadReal, {Text("s"), Text("k"), Real(4)}), 4);
  EXPECT_EQ(Reported("Trying to read from undefined INI file"), 1);
  Call(F_Ini_KeyDelete, {Text("s"), Text("k")});
  EXPECT_EQ(Reported("Trying to change undefined INI file"), 1);
}

TEST_F(FileArea, IniFilesAreWrittenToTheSaveArea) {
  Put(root / "bundle/settings.ini", "[a]\r\nk=\"1\"\r\n");
  Call(F_Ini_Open, {Text("settings.ini")});
  EXPECT_EQ(CallText(F_Ini_ReadString, {Text("a"), Text("k"), Text("")}), "1");
  Call(F_Ini_WriteString, {Text("a"), Text("k"), Text("2")});
  // This section and key act as a command: the INI is written out while it stays open, and the
  // pair itself isn't stored, as the saved text shows.
  Call(F_Ini_WriteString, {Text("SYSTEM_COMMAND"), Text("INI_FILE_FLUSH"), Text("NOW")});
  EXPECT_EQ(Save("settings.ini"), "[a]\r\nk=\"2\"\r\n");
  Call(F_Ini_SectionDelete, {Text("a")});
  Call(F_Ini_Close, {});
  // The flush had put text in this file, so the empty result shows that the close took the section
  // away on disk too.
  EXPECT_EQ(Save("settings.ini"), "");
  EXPECT_EQ(Get(root / "bundle/settings.ini"), "[a]\r\nk=\"1\"\r\n");
}

// --- JSON ---

SValue Marked(int32_t id, uint32_t mark) {
  // The mark is extra bits in kind beside the value's own kind; it tells that the number is the id
  // of a nested map or list.
  SValue v = Real(id);
  v.kind |= mark;
  return v;
}

// Adds copies and releases the values made for the call.
void MapAdd(int32_t id, SValue key, SValue value) {
  DsMap_Get(id)->Add(key, value);
  SValue_Clear(key);
  // The mark is stripped first, so clearing the local value treats it as a plain number; the
  // container holds the marked one.
  value.kind &= KIND_MASK;
  SValue_Clear(value);
}
void ListAdd(int32_t id, SValue value) {
  DsList_Get(id)->Add(value);
  value.kind &= KIND_MASK;
  SValue_Clear(value);
}

TEST_F(FileArea, JsonEncodePrintsTheEngineForm) {
  const int32_t top = DsMap_Create(), inner = DsMap_Create(), last = DsMap_Create(), empty = DsMap_Create();
  const int32_t list = DsList_Create();
  MapAdd(top, Text("outer"), Marked(inner, DS_MARK_MAP));
  MapAdd(inner, Text("list"), Marked(list, DS_MARK_LIST));
  ListAdd(list, Real(1));
  ListAdd(list, Text("a/b\"\\\n\f\x01\xC3\xA9"));
  ListAdd(list, Int32(-7));
  // 0x100000005 is 2^32 + 5, and only the low 32 bits are printed: 5.
  ListAdd(list, Int64(0x100000005LL));
  ListAdd(list, Bool(true));
  ListAdd(list, Undefined());
  ListAdd(list, Marked(last, DS_MARK_MAP));
  ListAdd(list, Marked(empty, DS_MARK_MAP));
  // A real key is cut toward zero, so 3.7 becomes "3" and, further down, -1.5 becomes "-1".
  MapAdd(last, Real(3.7), Real(-0.25));
  EXPECT_EQ(CallText(F_Json_Encode, {Real(top)}),
            "{ \"outer\": { \"list\": [ 1.000000, \"a\\/b\\\"\\\\\\n\\u000c\\u0001\xC3\xA9\", -7, 5, true, null, "
            "{ \"3\": -0.250000 }, { } ] } }");
  const int32_t keys = DsMap_Create();
  MapAdd(keys, Real(-1.5), Text("neg"));
  EXPECT_EQ(CallText(F_Json_Encode, {Real(keys)}), "{ \"-1\": \"neg\" }");
  // An unknown id gives a real string that is empty; the kind is checked because the text alone
  // might not show the difference.
  SValue none = Call(F_Json_Encode, {Real(999)});
  EXPECT_EQ(SValue_Kind(none), uint32_t(VALUE_STRING));
  EXPECT_EQ(TextOf(none), "");
  SValue_Clear(none);
}

// Decodes the argument and describes the value under "default": strings in quotes, numbers with
// six decimals, "(none)" when decoding fails and "(absent)" when the key is missing. What out
// receives is a plain copy of the map's value, which the map still owns, so callers don't clear
// it.
std::string DecodedDefault(const SValue& argument, SValue* out = nullptr) {
  const double id = CallReal(F_Json_Decode, {argument});
  if (id < 0) return "(none)";
  SValue key = Text("default");
  SValue* value = DsMap_Get(int32_t(id))->FindValue(key);
  SValue_Clear(key);
  if (value == nullptr) return "(absent)";
  if (out != nullptr) *out = *value;
  return SValue_Kind(*value) == VALUE_STRING ? "\"" + TextOf(*value) + "\"" : std::to_string(value->val);
}

TEST_F(FileArea, JsonDecodeWrapsWhatIsNotAnObject) {
  // A bare number is wrapped in a map under "default" as a string. A real argument is turned into
  // text first, hence "3.00".
  EXPECT_EQ(DecodedDefault(Text("3")), "\"3\"");
  EXPECT_EQ(DecodedDefault(Real(3)), "\"3.00\"");
  EXPECT_EQ(DecodedDefault(Text("  {\"default\": 2}\n ")), std::to_string(2.0));
  // A null member is left out of the map, whereas a null in a list, below, keeps its place as 0 so
  // that the later positions stay right.
  EXPECT_EQ(DecodedDefault(Text("{\"default\": null}")), "(absent)");
  EXPECT_EQ(DecodedDefault(Text("plain \"quoted\" text")), "(none)");
  SValue list{};
  DecodedDefault(Text(" [1, null, \"x\", [2]] "), &list);
  // The list is stored as an id with a mark, so val is used to look it up.
  EXPECT_NE(list.kind & DS_MARK_LIST, 0u);
  CDsList* items = DsList_Get(int32_t(list.val));
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->Size(), 4);
  EXPECT_EQ(items->Get(1)->val, 0);
  EXPECT_EQ(TextOf(*items->Get(2)), "x");
  EXPECT_NE(items->Get(3)->kind & DS_MARK_LIST, 0u);

  // Decoded numbers are reals and print back as such.
  const double id = CallReal(F_Json_Decode, {Text("{\"one\": 1}")});
  EXPECT_EQ(CallText(F_Json_Encode, {Real(id)}), "{ \"one\": 1.000000 }");
}

TEST_F(FileArea, JsonNumbersKeepTheirWholeValue) {
  const double id = CallReal(
      F_Json_Decode,
      {Text("{\"big\": 12345678901, \"huge\": 123456789012345678901234567890, \"neg\": -4294967297, "
            "\"exp\": 1E+2, \"frac\": 0.5, \"t\": true, \"nested\": {\"inner\": 4}}")});
  ASSERT_GE(id, 0);
  CDsMap* map = DsMap_Get(int32_t(id));
  // Checks that the key exists and holds a real, then returns it. A missing key yields kind 99 and
  // -1.0, so the test fails with the key's name instead of reading through null.
  auto number = [&](const char* key) {
    SValue k = Text(key);
    SValue* v = map->FindValue(k);
    SValue_Clear(k);
    EXPECT_NE(v, nullptr) << key;
    EXPECT_EQ(v != nullptr ? SValue_Kind(*v) : 99u, uint32_t(VALUE_REAL)) << key;
    return v != nullptr ? v->val : -1.0;
  };
  // These values don't fit in 32 bits, and huge not even in 64: -4294967297 is -(2^32 + 1) and
  // would shrink to -1 if cut to 32 bits.
  EXPECT_EQ(number("big"), 12345678901.0);
  EXPECT_EQ(number("huge"), 123456789012345678901234567890.0);
  EXPECT_EQ(number("neg"), -4294967297.0);
  EXPECT_EQ(number("exp"), 100.0);
  EXPECT_EQ(number("frac"), 0.5);
  EXPECT_EQ(number("t"), 1.0);
  SValue k = Text("nested");
  EXPECT_NE(map->FindValue(k)->kind & DS_MARK_MAP, 0u);
  SValue_Clear(k);
  // Strings that look like numbers stay strings.
  EXPECT_EQ(DecodedDefault(Text("{\"default\": \"12 34\"}")), "\"12 34\"");
}

// --- CSV ---

TEST_F(FileArea, CsvQuotingAndRows) {
  // Inside quotes a comma is text and a doubled quote stands for one quote.
  EXPECT_EQ(Support_ParseCSVRow("a,\"b,c\",\"say \"\"hi\"\"\",d"),
            (std::vector<std::string>{"a", "b,c", "say \"hi\"", "d"}));
  // An empty line is one empty field, not zero fields.
  EXPECT_EQ(Support_ParseCSVRow(""), (std::vector<std::string>{""}));
  EXPECT_EQ(Support_CSVLines("a\r\nb\rc\n\nrest").size(), 4u);

  Put(root / "save/table.csv", "h1,h2\r\n1,\"x,y\"\r\n\r\n3,4,5\r\nno terminator");
  const double id = CallReal(F_Load_Csv, {Text("table.csv")});
  ASSERT_GE(id, 0);
  CDsGrid* grid = DsGrid_Get(int32_t(id));
  // The first line sets the width, so the 5 in the fourth is dropped. The height counts the empty
  // line but not the last one, which has no terminator.
  ASSERT_EQ(grid->Width(), 2);
  ASSERT_EQ(grid->Height(), 4);
  EXPECT_EQ(TextOf(grid->Cell(1, 1)), "x,y");
  EXPECT_EQ(SValue_Kind(grid->Cell(0, 2)), uint32_t(VALUE_REAL));  // the empty line leaves its row as made
  EXPECT_EQ(TextOf(grid->Cell(0, 3)), "3");
  EXPECT_EQ(TextOf(grid->Cell(1, 3)), "4");

  // The only line has no terminator, so there are no rows and the load fails.
  Put(root / "save/none.csv", "a,b");
  EXPECT_EQ(CallReal(F_Load_Csv, {Text("none.csv")}), -1);
  EXPECT_EQ(CallReal(F_Load_Csv, {Text("absent.csv")}), -1);
  EXPECT_EQ(CallReal(F_Load_Csv, {Real(3)}), -1);
  EXPECT_EQ(Reported("load_csv - parameter should be a filename"), 1);
}

TEST_F(FileArea, CsvGridsFarLargerThanTheirFileAreRefused) {
  // Found by fuzzing: one line of 4,100 commas over 4,100 empty lines (8 KB)
  // asked for a grid of 16.8 million cells.
  Put(root / "save/wide.csv", std::string(4100, ',') + "\n" + std::string(4100, '\n'));
  // 4,100 commas make 4,101 columns, and the first line plus 4,100 empty ones make 4,101 rows,
  // from 4,100 + 1 + 4,100 = 8,201 bytes.
  EXPECT_EQ(CallReal(F_Load_Csv, {Text("wide.csv")}), -1);
  EXPECT_EQ(Reported("load_csv - wide.csv would make a grid of 4101 x 4101 cells from 8201 bytes"), 1);
  // And a 2 KB file asking for a million cells (16 MB, a quarter second to
  // make and free under the sanitizers).
  Put(root / "save/million.csv", std::string(1023, ',') + "\n" + std::string(1023, '\n'));
  EXPECT_EQ(CallReal(F_Load_Csv, {Text("million.csv")}), -1);
  EXPECT_EQ(Reported("load_csv - million.csv would make a grid of 1024 x 1024 cells from 2047 bytes"), 1);
  // Smaller sparse grids, and dense ones of any size, still load.
  Put(root / "save/sparse.csv", std::string(300, ',') + "\n" + std::string(300, '\n'));
  // 301 x 301 is 90,601 cells from 601 bytes, which is still accepted.
  const double sparse = CallReal(F_Load_Csv, {Text("sparse.csv")});
  ASSERT_GE(sparse, 0);
  EXPECT_EQ(DsGrid_Get(int32_t(sparse))->Width(), 301);
  EXPECT_EQ(DsGrid_Get(int32_t(sparse))->Height(), 301);
}

// --- zip ---

void AddEntry(zip_t* archive, const std::string& name, const std::string& bytes, bool link = false) {
  // The last argument of zip_source_buffer, 1, lets libzip free the buffer, so it must come from
  // malloc. The copy is also needed because the data is read only at zip_close, when the caller's
  // string may be gone.
  void* copy = bytes.empty() ? nullptr : std::malloc(bytes.size());
  if (copy != nullptr) std::memcpy(copy, bytes.data(), bytes.size());
  zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0) << name;
  // For Unix entries the file mode sits in the upper 16 bits of the attributes; octal 0120777 is a
  // symbolic link, and the entry's bytes are its target.
  if (link) zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
}

TEST_F(FileArea, ZipKeepsEveryEntryInsideItsFolder) {
  const std::string path = (root / "save/pack.zip").string();
  // The fixture doesn't make the save folder, and libzip needs it to write the archive.
  std::filesystem::create_directories(root / "save");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  AddEntry(archive, "good/file.txt", "inside");
  AddEntry(archive, "../evil.txt", "x");
  AddEntry(archive, "a/../../evil2.txt", "x");
  AddEntry(archive, "/abs-evil.txt", "x");
  AddEntry(archive, "..\\evil3.txt", "x");
  AddEntry(archive, "link", (root / "secret").string(), true);
  AddEntry(archive, "empty.txt", "");
  // zip_close is what writes the archive to disk, so it must come before the unzip.
  ASSERT_EQ(zip_close(archive), 0);

  // The result counts all seven entries, including those for which no file is made.
  EXPECT_EQ(CallReal(F_Zip_Unzip, {Text("pack.zip"), Text("out")}), 7);
  EXPECT_EQ(Save("out/good/file.txt"), "inside");
  for (const char* escaped : {"evil.txt", "evil2.txt", "evil3.txt", "save/evil.txt", "save/evil2.txt"})
    EXPECT_FALSE(std::filesystem::exists(root / escaped)) << escaped;
  EXPECT_FALSE(std::filesystem::exists("/abs-evil.txt"));
  struct stat info;
  // lstat looks at the link itself; a check that follows links would miss one whose target doesn't
  // exist, as here.
  EXPECT_NE(lstat((root / "save/out/link").c_str(), &info), 0);  // links are not made
  EXPECT_FALSE(InSave("out/empty.txt"));

  EXPECT_EQ(CallReal(F_Zip_Unzip, {Text("pack.zip"), Text("../../above")}), 0);

  // The bytes written are bounded: an entry that would pass the bound is skipped.
  archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  AddEntry(archive, "one.bin", std::string(600, 'a'));
  AddEntry(archive, "two.bin", std::string(600, 'b'));
  AddEntry(archive, "three.bin", std::string(400, 'c'));
  ASSERT_EQ(zip_close(archive), 0);
  const std::string bounded = (root / "save/bounded").string();
  // The limit is 1,000 bytes: one.bin uses 600, two.bin would reach 1,200 and is skipped, and
  // three.bin brings the total to exactly 1,000, which is allowed. The skipped entry is still
  // counted, giving 3.
  EXPECT_EQ(Command_UnzipBounded(path.c_str(), bounded.c_str(), 0, 0, nullptr, 1000), 3);
  EXPECT_EQ(Save("bounded/one.bin").size(), 600u);
  EXPECT_FALSE(InSave("bounded/two.bin"));
  EXPECT_EQ(Save("bounded/three.bin").size(), 400u);
  EXPECT_EQ(CallReal(F_Zip_Unzip, {Text("missing.zip"), Text("out")}), 0);
}

}  // namespace

}  }  // namespace
