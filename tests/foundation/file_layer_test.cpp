#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "fifo_guard.h"
#include "file_test_support.h"
#include "foundation/memory.h"
#include "host/host_paths.h"
#include "test_python.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

// "$S", "$B" and "$W" stand for the save prefix, the bundle prefix and the
// working directory; an empty expectation means the name is refused.
std::string Expand(std::string text, const FileAreas& areas) {
  for (auto [token, value] : {std::pair{"$S", areas.save}, {"$B", areas.bundle}, {"$W", areas.working}}) {
    for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, 2, value);
  }
  return text;
}

using FileLayer = FileAreas;

TEST_F(FileLayer, SavePathsStayInsideTheAreas) {
  const std::string longName(kMaxPathLength + 1, 'n');
  const std::string nearlyLong(kMaxPathLength - 8, 'n');  // fits alone, not after the prefix
  struct Case { std::string name, expected; } cases[] = {
      {"save.ini", "$Ssave.ini"},
      {"dir\\a.txt", "$Sdir/a.txt"},
      {"a/./b/../c.txt", "$Sa/c.txt"},
      {"$Wlevel.txt", "$Slevel.txt"},            // the game's own folder maps into the save area
      {"$Sslot/1.sav", "$Sslot/1.sav"},          // already inside the save area
      {"$Boptions.ini", ""},                     // the bundle is never a save-area path
      {"$Bgames/../x.ini", ""},                  // the game's folder maps first, then climbs out
      {"../escape.txt", ""},
      {"a/../../escape.txt", ""},
      {"/etc/passwd", ""},
      {"\\etc\\passwd", ""},
      {"$W../../../etc/passwd", ""},
      {"$S../elsewhere.txt", ""},
      {longName, ""},
      {nearlyLong, ""},
  };
  for (const Case& c : cases) {
    std::string name = Expand(c.name, *this);
    EXPECT_EQ(LoadSave_GetSavePath(name.c_str()), Expand(c.expected, *this)) << c.name.substr(0, 40);
  }
  EXPECT_EQ(LoadSave_GetSavePath(nullptr), "");
}

// A save area inside the working directory (a relative save folder under
// the game's folder) or holding it: a save-area path is its own save-area
// path, so mapping a name twice lands where mapping it once does.
TEST_F(FileLayer, ASaveAreaPathMapsToItselfWhereTheAreasNest) {
  for (const std::string& area : {working + "save/", working, (root / "").string()}) {
    SCOPED_TRACE(area);
    Platform_SetSaveDirectory(area);
    for (const std::string& name : {std::string("a.png"), std::string("sub/b.txt"), working + "c.ini",
                                    area + "d.sav", area + "save/e.sav"}) {
      const std::string once = LoadSave_GetSavePath(name.c_str());
      ASSERT_FALSE(once.empty()) << name;
      EXPECT_EQ(once.rfind(area, 0), 0u) << once;
      EXPECT_EQ(LoadSave_GetSavePath(once.c_str()), once) << name;
    }
    EXPECT_EQ(LoadSave_GetSavePath("a.png"), area + "a.png");
    EXPECT_EQ(LoadSave_GetSavePath((area + "a.png").c_str()), area + "a.png");
  }
  // Inside the working directory, the rest of the game's folder still maps into the area.
  Platform_SetSaveDirectory(working + "save/");
  EXPECT_EQ(LoadSave_GetSavePath((working + "level.txt").c_str()), working + "save/level.txt");
}

// Where an area and the game's folder nest, an absolute name in both had
// another place once (the game's folder mapped first). A read that finds
// nothing at all at the name's place reads a regular file there; something
// at the own place (a file, a folder, a fifo) is never passed over. The
// name is one file: a write moves the earlier file to the own place first,
// a delete takes the earlier file too.
TEST_F(FileLayer, ReadsFindWhatTheEarlierMappingWrote) {
  struct Case { std::string area, name, earlier; } cases[] = {
      {working + "save/", working + "save/a.sav", working + "save/save/a.sav"},  // game_save_id + name
      {(root / "").string(), working + "b.ini", (root / "").string() + "b.ini"},   // working_directory + name
  };
  int64_t length = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Platform_SetSaveDirectory(c.area);
    const std::string own = LoadSave_GetSavePath(c.name.c_str());
    ASSERT_EQ(own, c.name);
    EXPECT_EQ(LoadSave_GetSaveReadPath(c.name.c_str()), own);  // nothing anywhere
    Put(c.earlier, "earlier");
    EXPECT_EQ(LoadSave_GetSaveReadPath(c.name.c_str()), c.earlier);
    EXPECT_TRUE(LoadSave_SaveFileExists(c.name.c_str()));
    EXPECT_EQ(LoadSave_FindFile(c.name.c_str()), c.earlier);
    uint8_t* data = LoadSave_ReadSaveFile(c.name.c_str(), &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), "earlier");
    MemoryManager::Free(data);
    // Something at the own place is what the name reads, whatever it is.
    ASSERT_EQ(mkfifo(own.c_str(), 0644), 0);
    EXPECT_EQ(LoadSave_GetSaveReadPath(c.name.c_str()), own);
    EXPECT_FALSE(LoadSave_SaveFileExists(c.name.c_str()));
    std::filesystem::remove(own);
    std::filesystem::create_directory(own);
    EXPECT_EQ(LoadSave_GetSaveReadPath(c.name.c_str()), own);
    std::filesystem::remove(own);
    ASSERT_TRUE(LoadSave_WriteFile(c.name.c_str(), "own", 3));
    EXPECT_EQ(Get(own), "own");
    EXPECT_FALSE(std::filesystem::exists(c.earlier));
    EXPECT_TRUE(LoadSave_DeleteSaveFile(c.name.c_str()));
    EXPECT_FALSE(LoadSave_SaveFileExists(c.name.c_str()));
    // A write path moves the earlier file, bytes kept, for a writer that appends.
    Put(c.earlier, "earlier");
    EXPECT_EQ(LoadSave_GetSaveWritePath(c.name.c_str()), own);
    EXPECT_EQ(Get(own), "earlier");
    EXPECT_FALSE(std::filesystem::exists(c.earlier));
    // Both places held (a runner in between wrote beside the earlier file):
    // the own file is read, and a delete takes both, as does one of the earlier file alone.
    Put(c.earlier, "earlier");
    EXPECT_EQ(LoadSave_GetSaveReadPath(c.name.c_str()), own);
    EXPECT_TRUE(LoadSave_DeleteSaveFile(c.name.c_str()));
    EXPECT_FALSE(LoadSave_SaveFileExists(c.name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(c.earlier));
    Put(c.earlier, "earlier");
    EXPECT_TRUE(LoadSave_DeleteSaveFile(c.name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(c.earlier));
    EXPECT_FALSE(LoadSave_DeleteSaveFile(c.name.c_str()));
    // A rename takes the earlier file and leaves nothing at the old name's places.
    Put(c.earlier, "earlier");
    const std::string moved = c.name + ".moved";
    EXPECT_TRUE(LoadSave_RenameSaveFile(c.name.c_str(), moved.c_str()));
    EXPECT_FALSE(LoadSave_SaveFileExists(c.name.c_str()));
    EXPECT_EQ(Get(LoadSave_GetSaveReadPath(moved.c_str())), "earlier");
    EXPECT_EQ(LoadSave_GetSaveReadPath(moved.c_str()), LoadSave_GetSavePath(moved.c_str()));
    // Renamed onto, the new name's earlier file is replaced.
    Put(c.earlier, "stale");
    EXPECT_TRUE(LoadSave_RenameSaveFile(moved.c_str(), c.name.c_str()));
    EXPECT_EQ(Get(own), "earlier");
    EXPECT_FALSE(std::filesystem::exists(c.earlier));
    EXPECT_TRUE(LoadSave_DeleteSaveFile(c.name.c_str()));
    EXPECT_FALSE(LoadSave_SaveFileExists(c.name.c_str()));
    // Only a regular file is taken there.
    ASSERT_EQ(mkfifo(c.earlier.c_str(), 0644), 0);
    EXPECT_EQ(LoadSave_GetSaveReadPath(c.name.c_str()), own);
    std::filesystem::remove(c.earlier);
  }
  // Areas apart from the game's folder never had another place.
  Platform_SetSaveDirectory(save);
  Put(save + "save/c.sav", "c");
  EXPECT_EQ(LoadSave_GetSaveReadPath((save + "c.sav").c_str()), save + "c.sav");
  EXPECT_EQ(LoadSave_GetSaveReadPath("../c.sav"), "");
}

// A link at a name's earlier place that leads out of the save area (to a
// file, or a folder on the way) is never followed: nothing is read through
// it, and writes, deletes and renames of the name leave it and what it leads
// to as they were. A link leading inside is read; a write copies what it
// leads to and removes the link alone.
TEST_F(FileLayer, LinksAtEarlierPlacesLeadingOutAreNeverFollowed) {
  const std::string area = working + "save/", outside = (root / "outside").string() + "/";
  Platform_SetSaveDirectory(area);
  Put(outside + "a.sav", "secret");
  Put(outside + "dir/b.sav", "secret");
  std::filesystem::create_directories(area + "save");
  std::filesystem::create_symlink(outside + "a.sav", area + "save/a.sav");
  std::filesystem::create_directory_symlink(outside + "dir", area + "save/dir");
  for (const std::string& file : {std::string("a.sav"), std::string("dir/b.sav")}) {
    SCOPED_TRACE(file);
    const std::string name = area + file, moved = area + file + ".moved";
    EXPECT_EQ(LoadSave_GetSaveReadPath(name.c_str()), name);
    EXPECT_FALSE(LoadSave_SaveFileExists(name.c_str()));
    EXPECT_FALSE(LoadSave_DeleteSaveFile(name.c_str()));
    EXPECT_FALSE(LoadSave_RenameSaveFile(name.c_str(), moved.c_str()));
    ASSERT_TRUE(LoadSave_WriteFile(name.c_str(), "own", 3));
    EXPECT_EQ(Get(name), "own");
    EXPECT_TRUE(LoadSave_RenameSaveFile(name.c_str(), moved.c_str()));
    EXPECT_TRUE(LoadSave_DeleteSaveFile(moved.c_str()));
    EXPECT_FALSE(LoadSave_SaveFileExists(name.c_str()));
    EXPECT_FALSE(LoadSave_SaveFileExists(moved.c_str()));
    EXPECT_EQ(Get(outside + file), "secret");
  }
  EXPECT_TRUE(std::filesystem::is_symlink(area + "save/a.sav"));
  EXPECT_TRUE(std::filesystem::is_symlink(area + "save/dir"));
  EXPECT_FALSE(std::filesystem::exists(outside + "a.sav.moved"));
  EXPECT_FALSE(std::filesystem::exists(outside + "dir/b.sav.moved"));

  Put(area + "inner.sav", "inner");
  std::filesystem::create_symlink(area + "inner.sav", area + "save/c.sav");
  const std::string name = area + "c.sav";
  EXPECT_EQ(LoadSave_GetSaveReadPath(name.c_str()), area + "save/c.sav");
  ASSERT_EQ(LoadSave_GetSaveWritePath(name.c_str()), name);
  EXPECT_FALSE(std::filesystem::is_symlink(name));
  EXPECT_EQ(Get(name), "inner");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(area + "save/c.sav")));
  EXPECT_EQ(Get(area + "inner.sav"), "inner");
}

// Writes open only a new or regular file, without waiting: a fifo (read at
// its other end or not), a device or a folder fails at once and is left as
// it was; a regular file is truncated or appended to as asked.
TEST_F(FileLayer, WritesOpenOnlyRegularFiles) {
  const std::string fifo = save + "fifo", file = save + "file";
  std::filesystem::create_directories(save);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (bool withReader : {false, true}) {
    SCOPED_TRACE(withReader);
    const int held = withReader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    EXPECT_TRUE(ReturnsWithin(std::chrono::seconds(10), {fifo}, [&] {
      for (const char* mode : {"wb", "w+", "a+", "rb"}) EXPECT_EQ(LoadSave_OpenRegular(fifo.c_str(), mode), nullptr) << mode;
      EXPECT_EQ(LoadSave_OpenRegularDescriptor(fifo.c_str(), O_WRONLY | O_CREAT | O_TRUNC), -1);
      EXPECT_FALSE(LoadSave_WriteFile("fifo", "x", 1));
    }));
    EXPECT_FALSE(LoadSave_CanReplace(fifo));
    if (held >= 0) {
      char byte;
      EXPECT_LE(read(held, &byte, 1), 0);
      close(held);
    }
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  EXPECT_EQ(LoadSave_OpenRegular("/dev/null", "wb"), nullptr);
  EXPECT_EQ(LoadSave_OpenRegular(save.c_str(), "rb"), nullptr);
  EXPECT_TRUE(LoadSave_CanReplace(file));  // nothing there yet
  ASSERT_TRUE(LoadSave_WriteFile("file", "long text", 9));
  EXPECT_TRUE(LoadSave_CanReplace(file));
  FILE* appended = LoadSave_OpenRegular(file.c_str(), "a+");
  ASSERT_NE(appended, nullptr);
  std::fputs("!", appended);
  std::fclose(appended);
  EXPECT_EQ(Get(file), "long text!");
  ASSERT_TRUE(LoadSave_WriteFile("file", "short", 5));
  EXPECT_EQ(Get(file), "short");
}

TEST_F(FileLayer, BundlePathsAreLowerCaseWithUnderscores) {
  struct Case { std::string name, expected; } cases[] = {
      {"My Level.TXT", "$Wmy_level.txt"},
      {"Sub Dir\\Pic One.PNG", "$Wsub_dir/pic_one.png"},
      {"$Bgames/Data.BIN", "$Wdata.bin"},
      {"../Options.INI", "$Woptions.ini"},  // bundle files are looked up in the game's folder
      {"../../outside.txt", ""},
      {"/etc/passwd", ""},
      {std::string(kMaxPathLength + 1, 'n'), ""},
  };
  for (const Case& c : cases) {
    std::string name = Expand(c.name, *this);
    EXPECT_EQ(LoadSave_GetBundlePath(name.c_str()), Expand(c.expected, *this)) << c.name.substr(0, 40);
  }
  SetWorking(nullptr);
  EXPECT_EQ(LoadSave_GetBundlePath("Games/Data.BIN"), bundle + "games/data.bin");
  EXPECT_EQ(LoadSave_GetBundlePath("../x"), "");
}

// The game file keeps the case and blanks of its name; a lower-case twin
// beside it is not taken for it, nor is a folder or a missing file.
TEST_F(FileLayer, GameFilePathsKeepTheNameGiven) {
  Put(working + "My Game.ios", "G");
  Put(working + "my_game.ios", "twin");
  Put(working + "Spiel_Ä.ios", "G");
  std::filesystem::create_directories(working + "Folder.ios");
  struct Case { std::string name, expected; } cases[] = {
      {"$WMy Game.ios", "$WMy Game.ios"},
      {"My Game.ios", "$WMy Game.ios"},
      {"$Wmy_game.ios", "$Wmy_game.ios"},
      {"$WSpiel_Ä.ios", "$WSpiel_Ä.ios"},
      {"$Wsub/../My Game.ios", "$WMy Game.ios"},
      {"$WMY GAME.IOS", ""},
      {"$WMissing.ios", ""},
      {"$WFolder.ios", ""},
      {"/etc/passwd", ""},
  };
  for (const Case& c : cases) {
    std::string name = Expand(c.name, *this);
    EXPECT_EQ(LoadSave_GetGameFilePath(name.c_str()), Expand(c.expected, *this)) << c.name;
  }
  EXPECT_EQ(LoadSave_GetGameFilePath(nullptr), "");
  // The bundle's own files are still found lower-cased.
  EXPECT_EQ(LoadSave_GetBundlePath("My Game.ios"), working + "my_game.ios");
}

TEST_F(FileLayer, LookupsTrySaveAreaThenBundle) {
  Put(working + "only_bundle.txt", "B");
  Put(working + "both.txt", "bundle");
  ASSERT_TRUE(LoadSave_WriteFile("both.txt", "save", 4));
  ASSERT_TRUE(LoadSave_WriteFile("Only Save.txt", "S", 1));

  EXPECT_TRUE(File_Exists("Only Bundle.TXT"));
  EXPECT_TRUE(File_Exists("Only Save.txt"));
  EXPECT_FALSE(File_Exists("only save.txt"));  // the save area keeps names as given
  EXPECT_FALSE(File_Exists("missing.txt"));
  EXPECT_FALSE(File_Exists("/etc/passwd"));
  EXPECT_FALSE(File_Exists("../../../../../../../../etc/passwd"));

  int64_t length = -1;
  uint8_t* data = LoadSave_ReadSaveFile("both.txt", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), "save");
  MemoryManager::Free(data);
  data = LoadSave_ReadBundleFile("Both.txt", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), "bundle");
  EXPECT_EQ(data[length], 0) << "texts read in place end inside the block";
  MemoryManager::Free(data);
}

// The finder of regular files passes over a folder or a fifo as nothing: a
// folder in the save area does not hide the bundle's file of its name, and
// the bundle alone is looked at when asked.
TEST_F(FileLayer, TheFinderOfRegularFilesPassesOverFoldersAndFifos) {
  Put(working + "hidden.dat", "bundle");
  Put(working + "both.dat", "bundle");
  ASSERT_TRUE(LoadSave_WriteFile("both.dat", "save", 4));
  std::filesystem::create_directories(save + "hidden.dat");
  std::filesystem::create_directories(working + "folder.dat");
  ASSERT_EQ(mkfifo((working + "fifo.dat").c_str(), 0644), 0);

  EXPECT_EQ(LoadSave_FindRegularFile("hidden.dat"), working + "hidden.dat");
  EXPECT_EQ(LoadSave_FindRegularFile("both.dat"), save + "both.dat");
  EXPECT_EQ(LoadSave_FindRegularFile("both.dat", EFileAreas::kBundle), working + "both.dat");
  for (const char* nothing : {"folder.dat", "fifo.dat", "missing.dat"}) {
    EXPECT_EQ(LoadSave_FindRegularFile(nothing), "") << nothing;
    int64_t length = -1;
    EXPECT_EQ(LoadSave_ReadFoundFile(nothing, &length), nullptr) << nothing;
  }
  int64_t length = -1;
  uint8_t* data = LoadSave_ReadFoundFile("hidden.dat", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), "bundle");
  MemoryManager::Free(data);
}

TEST_F(FileLayer, WritesGoToTheSaveAreaOnlyAndRefusalsFailLikeMissingFiles) {
  ASSERT_FALSE(std::filesystem::exists(save));
  ASSERT_TRUE(LoadSave_WriteFile("deep/er/file.bin", "\0\1\2", 3));
  EXPECT_EQ(Get(save + "deep/er/file.bin"), std::string("\0\1\2", 3));

  for (const char* refused : {"../out.txt", "/tmp/vantor-out.txt", "a/../../out.txt"}) {
    EXPECT_FALSE(LoadSave_WriteFile(refused, "x", 1)) << refused;
    EXPECT_FALSE(LoadSave_DeleteSaveFile(refused)) << refused;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "out.txt"));
  EXPECT_FALSE(LoadSave_WriteFile(std::string(kMaxPathLength + 1, 'n').c_str(), "x", 1));

  EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/file.bin"));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/file.bin"));
}

// Links already in the save area: those leading out of it (or to nothing)
// refuse every name through them; those staying inside keep working, also
// when the save folder is itself reached through a link.
TEST_F(FileLayer, SaveAreaLinksLeadingOutAreRefused) {
  namespace fs = std::filesystem;
  const fs::path real = root / "real", outside = root / "outside";
  fs::create_directories(real / "in");
  fs::create_directories(outside);
  Put((outside / "secret").string(), "S");
  Put((real / "in" / "file").string(), "F");
  fs::create_directory_symlink(real, root / "linked");  // the save folder as configured
  Platform_SetSaveDirectory((root / "linked").string());
  const std::string area = (root / "linked").string() + "/";
  fs::create_symlink(outside / "secret", real / "out_file");
  fs::create_directory_symlink(outside, real / "out_dir");
  fs::create_directory_symlink("../../outside", real / "in" / "up");
  fs::create_symlink(outside / "none", real / "dangling");
  fs::create_symlink("loop", real / "loop");
  fs::create_symlink(real / "in" / "file", real / "abs_in");   // absolute, by the real path
  fs::create_symlink((root / "linked" / "in").string(), real / "via_link");  // through the linked folder
  fs::create_directory_symlink("in", real / "rel_dir");
  struct Case { const char* name; bool kept; } cases[] = {
      {"plain/new.txt", true},      {"in/file", true},          {"abs_in", true},
      {"via_link/file", true},      {"rel_dir/file", true},     {"rel_dir/up2/x", true},  // missing parts pass
      {"out_file", false},          {"out_dir", false},         {"out_dir/secret", false},
      {"out_dir/new.txt", false},   {"in/up/secret", false},    {"rel_dir/up/secret", false},
      {"dangling", false},          {"loop", false},            {"loop/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadSave_GetSavePath(c.name), c.kept ? area + c.name : std::string()) << c.name;
    EXPECT_EQ(Path_StaysInside(area + c.name, area), c.kept) << c.name;
  }
  EXPECT_TRUE(Path_StaysInside(area.substr(0, area.size() - 1), area));  // the folder itself
  EXPECT_FALSE(Path_StaysInside((outside / "secret").string(), area));
  EXPECT_FALSE(Path_StaysInside(area + "x", "relative/"));

  int64_t length = 0;
  uint8_t* data = LoadSave_ReadSaveFile("abs_in", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 1);
  MemoryManager::Free(data);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_ReadSaveFile("out_file", &length), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(LoadSave_SaveFileExists("out_dir/secret"));
  EXPECT_FALSE(LoadSave_WriteFile("dangling", "x", 1));
  EXPECT_FALSE(LoadSave_WriteFile("in/up/made", "x", 1));
  EXPECT_FALSE(LoadSave_DeleteSaveFile("out_dir/secret"));
  EXPECT_TRUE(LoadSave_WriteFile("rel_dir/made", "x", 1));
  EXPECT_EQ(Get((real / "in" / "made").string()), "x");
  EXPECT_EQ(Get((outside / "secret").string()), "S");
  EXPECT_FALSE(fs::exists(outside / "none"));
  EXPECT_FALSE(fs::exists(root / "made"));
}

TEST_F(FileLayer, WholeFileReads) {
  Put(save + "empty", "");
  int64_t length = -1;
  uint8_t* data = LoadSave_ReadFile((save + "empty").c_str(), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(data[0], 0);
  MemoryManager::Free(data);

  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadSave_ReadFile((save + "missing").c_str(), &length), nullptr);
  EXPECT_EQ(LoadSave_ReadFile(working.c_str(), &length), nullptr);  // a directory is no file
  EXPECT_EQ(LoadSave_ReadSaveFile("../../escape", &length), nullptr);
  // A fifo (no writer) is neither found nor opened to wait for one.
  ASSERT_EQ(mkfifo((save + "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(LoadSave_SaveFileExists("fifo"));
  EXPECT_FALSE(File_Exists("fifo"));
  EXPECT_EQ(LoadSave_ReadSaveFile("fifo", &length), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Unable to open file " + save + "fifo (not a regular file)"), std::string::npos);
  EXPECT_NE(out.find("Unable to open file " + save + "missing (No such file or directory)"), std::string::npos);
  EXPECT_NE(out.find("Unable to open file  (No such file or directory)"), std::string::npos);
}

TEST(FilePaths, ExtractParts) {
  struct Case { const char* path; const char* dir; const char* name; const char* ext; } cases[] = {
      {"a.b/c", "a.b", "c", ".b/c"},
      {"/a", "", "a", ""},
      {"a/b/", "a/b", "", ""},
      {"dir\\file.txt", "dir", "file.txt", ".txt"},
      {"plain", "", "plain", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(File_ExtractDir(c.path), c.dir) << c.path;
    EXPECT_EQ(File_ExtractName(c.path), c.name) << c.path;
    EXPECT_EQ(File_ExtractExt(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(File_GetTempDirectory(), nullptr);
}

TEST_F(FileLayer, CreateDirectoryMakesMissingParents) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(root);
  EXPECT_TRUE(File_CreateDirectory("a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "a/b/c"));
  EXPECT_TRUE(File_CreateDirectory("a/b/c/"));
  EXPECT_FALSE(File_CreateDirectory(""));
  std::filesystem::current_path(previous);
}

TEST_F(FileLayer, PendingGamePathMovesBothAreas) {
  Run_PendingGamePath = strdup((root / "other/next.ios").string().c_str());
  Platform_ResetPrefixes();
  EXPECT_EQ(std::string(Platform_GetBundlePrefix()), (root / "other").string() + "/");
  EXPECT_EQ(std::string(Platform_GetSavePrefix()), (root / "other").string() + "/");

  std::free(Run_PendingGamePath);
  Run_PendingGamePath = strdup(("/" + std::string(kMaxPathLength, 'p')).c_str());
  Platform_ResetPrefixes();
  EXPECT_EQ(Platform_GetBundlePrefix(), nullptr);
  EXPECT_EQ(LoadSave_GetSavePath("x"), "");
}

TEST_F(FileLayer, HostChoosesBundleAndSaveArea) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string keep = oldXdg != nullptr ? oldXdg : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(Host_DefaultSaveDirectory("game.ios"), "/data/home/vantor/game.ios/");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(Host_UserDataDirectory(), std::string(std::getenv("HOME")) + "/.local/share");

  setenv("XDG_DATA_HOME", (root / "xdg").string().c_str(), 1);
  Platform_SetSaveDirectory("");
  EXPECT_EQ(Host_SelectGame(bundle.c_str()), bundle + "games/game.ios");
  EXPECT_EQ(std::string(Platform_GetBundlePrefix()), bundle);
  EXPECT_EQ(std::string(Platform_GetSavePrefix()), (root / "xdg/vantor/game.ios").string() + "/");

  Put((root / "loose/My.ios").string(), "FORM");
  EXPECT_EQ(Host_SelectGame((root / "loose/My.ios").c_str()), (root / "loose/My.ios").string());
  EXPECT_EQ(std::string(Platform_GetBundlePrefix()), (root / "loose").string() + "/");
  EXPECT_EQ(std::string(Platform_GetSavePrefix()), (root / "xdg/vantor/My.ios").string() + "/");
  EXPECT_EQ(Host_SelectGame((root / "nothing").c_str()), "");

  if (oldXdg != nullptr) setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  Platform_SetGameFileName("");
}

}  // namespace

namespace {

using Unzip = FileAreas;

TEST_F(Unzip, ExpandsEntriesBelowTheFolderOnly) {
  std::string zip = (root / "pack.zip").string();
  std::string command =
      std::string(TestPython()) + " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
      "z.writestr('dir/', ''); "
      "z.writestr('dir/stored.txt', 'plain', compress_type=zipfile.ZIP_STORED); "
      "z.writestr('deflated.bin', bytes(range(256))*200, compress_type=zipfile.ZIP_DEFLATED); "
      "z.writestr('../evil.txt', 'x'); z.writestr('/abs.txt', 'x'); z.writestr('a/../../evil2.txt', 'x'); "
      "z.close()\" " + zip;
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::string target = (root / "out").string();
  std::vector<std::string> paths;
  ASSERT_TRUE(LoadSave_UnzipFile(target.c_str(), zip.c_str(), &paths, 14 + int(target.size()), 2));
  EXPECT_EQ(paths, (std::vector<std::string>{target + "/dir/", target + "/dir/stored.t"}));
  EXPECT_EQ(Get(target + "/dir/stored.txt"), "plain");
  std::string expected;
  for (int i = 0; i < 200; ++i)
    for (int b = 0; b < 256; ++b) expected += char(b);
  EXPECT_EQ(Get(target + "/deflated.bin"), expected);
  EXPECT_FALSE(std::filesystem::exists(root / "evil.txt"));
  EXPECT_FALSE(std::filesystem::exists(root / "evil2.txt"));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));

  testing::internal::CaptureStdout();
  EXPECT_FALSE(LoadSave_UnzipFile(target.c_str(), (root / "none.zip").c_str(), nullptr, 0, 0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to open " + (root / "none.zip").string() +
                                                        " for decompression"),
            std::string::npos);
}

TEST_F(Unzip, NeverWritesThroughALinkInTheFolder) {
  namespace fs = std::filesystem;
  const std::string zip = (root / "linked.zip").string();
  const std::string command = std::string(TestPython()) + " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                              "z.writestr('kept.txt', 'k'); z.writestr('sub/x.txt', 'x'); z.writestr('sub/', ''); "
                              "z.writestr('file/y.txt', 'y'); z.close()\" " + zip;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path target = root / "out", outside = root / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  Put((outside / "file").string(), "F");
  fs::create_directory_symlink(outside, target / "sub");
  fs::create_symlink(outside / "file", target / "file");
  EXPECT_EQ(LoadSave_UnzipFile(target.c_str(), zip.c_str(), nullptr, 0, 0), 4);
  EXPECT_EQ(Get((target / "kept.txt").string()), "k");
  EXPECT_FALSE(fs::exists(outside / "x.txt"));
  EXPECT_FALSE(fs::exists(outside / "y.txt"));
  EXPECT_EQ(Get((outside / "file").string()), "F");
}

// An entry named like a fifo in the folder is not written (the open would
// wait for a reader); the fifo stays and the other entries are written. A
// fifo as the archive is refused at once, as an archive that cannot open.
TEST_F(Unzip, PassesOverFifosAsTheArchiveOrInTheFolder) {
  const std::string zip = (root / "piped.zip").string();
  const std::string command = std::string(TestPython()) + " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                              "z.writestr('pipe', 'p'); z.writestr('kept.txt', 'k'); z.close()\" " + zip;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::filesystem::path target = root / "out";
  std::filesystem::create_directories(target);
  ASSERT_EQ(mkfifo((target / "pipe").c_str(), 0644), 0);
  EXPECT_TRUE(ReturnsWithin(std::chrono::seconds(10), {(target / "pipe").string()},
                            [&] { EXPECT_EQ(LoadSave_UnzipFile(target.c_str(), zip.c_str(), nullptr, 0, 0), 2); }));
  EXPECT_EQ(Get((target / "kept.txt").string()), "k");
  EXPECT_TRUE(std::filesystem::is_fifo(target / "pipe"));

  const std::string piped = (root / "pipe.zip").string();
  ASSERT_EQ(mkfifo(piped.c_str(), 0644), 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ReturnsWithin(std::chrono::seconds(10), {piped},
                            [&] { EXPECT_EQ(LoadSave_UnzipFile(target.c_str(), piped.c_str(), nullptr, 0, 0), 0); }));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to open " + piped + " for decompression"),
            std::string::npos);
}

}  // namespace

}  }  // namespace
