/*
 * Runs the vantor program on small games written into a temporary folder and checks what it leaves
 * behind: its exit status, its standard output and its standard error. Game turns a text
 * description into the bytes of a game file. RunGame runs those bytes, while RunVantor takes the
 * whole argument list, for cases about the command line or the file itself. Each run gives an
 * SRunResult, which the checks search for text or compare whole. The tests share no folder, and
 * the one that sets an environment variable clears it again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "run_vantor.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

// The runner's banner and command line are looked for on standard error, its start-up log on
// standard output. File names in the expected lines are built with folder.File, because the log
// prints full paths and the folder differs from run to run.
TEST(StartUp, LogLinesInOrder) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("project \"Order\"\n"), {"-debugoutput", "log.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.err,
                              {"*     ZanthePlay iPad Runner V0.1      *",
                               "CommandLine: -game \"" + folder.File("game.ios") + "\" -debugoutput log.txt"},
                              missing))
      << "missing " << missing << " in\n" << run.err;
  EXPECT_GT(run.err.find("MemoryManager allocated: "), run.err.find("CommandLine: ")) << run.err;
  // The list follows start-up from the first form to the main loop, so moving a start-up step
  // means moving its line here. The chunk lines carry sizes (GEN8 180, OPTN 64, EMBI 8), so a
  // change to what Game writes into those chunks changes this list too.
  EXPECT_TRUE(HasLinesInOrder(
      run.out,
      {"Create Error Form", "*     ZanthePlay Runner v1.0(1788)[r43013]    *",
       "RunnerLoadGame: " + folder.File("game.ios"), "RunnerLoadGame() - " + folder.File("game.ios"),
       "ZTW Game launching. Game file: " + folder.File("game.ios"),
       "Checking if INIFile exists at " + folder.File("options.ini"), "Reading File " + folder.File("game.ios"),
       "IFF wad found", "Get Resolution", "Get Header Information", "InitVNLFunctions", "HighScore..", "Game..",
       "Math..", "Graphic..", "Action..", "File..", "Resource..", "Interaction..", "3D..", "Particle..", "Misc..",
       "DS..", "Sound..", "Physics..", "Gamepad..", "Buffers..", "Networking..", "Shaders..", "Zanthe..", "Fini",
       "Code_Load()", "VARI_Load()", "ID_STRG", "Create Window", "Init Graphics", "GR_D3D_Init()",
       "Background_InitTextures()", "Sprite_InitTextures()", "Font_InitTextures()", "IO Init", "Process Messages",
       "Splash!", "Start Frame", "Part Create Textures", "Debug Init Remote Interface", "VM Init",
       "Create Score Form", "Create Load Form", "Do The Work", "LoadGameData()", "initialise everything!",
       "Process Chunk: GEN8   180", "Process Chunk: OPTN   64", "Process Chunk: EMBI   8", "PrepareGame()",
       "Extension_Prepare() ", "Code_Constant_Prepare() ", "Script_Prepare() ", "TimeLine_Prepare() ",
       "Object_Prepare() ", "Room_Prepare() ", "Sound_Prepare() ", "InitGraphics() ", "Finished PrepareGame() ",
       "Run_Start", "Entering main loop."},
      missing))
      << "missing " << missing << " in\n" << run.out;
}

TEST(StartUp, ReleaseLinesArePrintedOnlyWithDebugOutput) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(""));
  ASSERT_EQ(run.status, 0) << run.err;
  // LogLinesInOrder expects this same line first on standard output when -debugoutput is given, so
  // its absence here comes from leaving that option out.
  EXPECT_EQ(run.out.find("Create Error Form"), std::string::npos) << run.out;
}

TEST(StartUp, OptionsFileBesideTheGame) {
  CTempFolder folder;
  WriteBytes(folder.File("options.ini"), {});
  // The values stand in quotes and the lines end in CR LF, yet the expected log shows neither: the
  // quotes are stripped, and "example.host:6510" is split at the colon into an address and port
  // 6510.
  std::string ini = "[iOS]\r\nFacebook=\"12345\"\r\ndebugIP=\"example.host:6510\"\r\n";
  WriteBytes(folder.File("options.ini"), std::vector<uint8_t>(ini.begin(), ini.end()));
  SRunResult run = RunGame(folder, Game(""), {"-debugoutput", "x"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.err, {"Found ZTFacebookAppId: 12345", "debugIP=example.host Port=6510"}, missing))
      << "missing " << missing << " in\n" << run.err;
  EXPECT_NE(run.out.find("INIFile " + folder.File("options.ini") + " Exists, loading...."), std::string::npos);
}

// One row of the ExitStatuses table: a game file, and the status and text its run must give.
struct SStatusCase {
  const char* name;
  // A function rather than the bytes themselves, so the file is built only when its row runs.
  std::vector<uint8_t> (*file)();
  int status;
  const char* message;  // expected on standard output or error
};

// The valid file that the builders below damage in one place each, so that a run can fail only for
// the damage made.
std::vector<uint8_t> GoodGame() { return Game("project \"Fine\"\n"); }
std::vector<uint8_t> BadMagic() {
  auto f = GoodGame();
  // Overwrites just the first four bytes, where FORM stands. The length field and the chunks stay
  // as they were, so the refusal has to come from the header check.
  std::memcpy(f.data(), "MOOF", 4);
  return f;
}
std::vector<uint8_t> WrongLength() {
  auto f = GoodGame();
  // One byte more than the length field accounts for; the header and the chunks are untouched.
  f.push_back(0);
  return f;
}
// The container is well formed here: Game writes the extra chunk itself, so the lengths agree and
// only the name ABCD is strange to the loader.
std::vector<uint8_t> UnknownChunk() { return Game("raw_chunk ABCD 00000000\n"); }
std::vector<uint8_t> ChunkPastEnd() {
  auto f = GoodGame();
  uint32_t huge = 0x40000000;
  // Offset 12 is the length of the first chunk: FORM takes bytes 0 to 3, the file's length 4 to 7,
  // and the chunk's name 8 to 11. The new value, 0x40000000, claims 1 GiB, far more than the file
  // holds. The expected message names GEN8 because that chunk comes first.
  std::memcpy(f.data() + 12, &huge, 4);
  return f;
}

TEST(StartUp, ExitStatuses) {
  const SStatusCase cases[] = {
      {"ordinary end", GoodGame, 0, "Entering main loop."},
      {"bad magic", BadMagic, 1, "not a game data file (no FORM header)"},
      {"wrong length", WrongLength, 1, "its length field is"},
      {"chunk past the end", ChunkPastEnd, 1, "chunk GEN8 runs past the end of the file"},
      {"unknown chunk", UnknownChunk, 1, "Failed to load the game"},
  };
  // The checks in this loop are EXPECT, not ASSERT, so one failing row does not hide the rows
  // after it; c.name tells them apart.
  for (const SStatusCase& c : cases) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, c.file(), {"-debugoutput", "x"});
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
    // The two streams are joined because the log line of the good game and the messages of the
    // refused ones need not arrive on the same one.
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << c.name << "\n" << run.out << run.err;
  }
}

TEST(StartUp, MissingGameFile) {
  CTempFolder folder;
  // RunVantor is called directly because RunGame would be given a game to write, and here the path
  // must lead nowhere.
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), folder.File("nothing.ios")});
  EXPECT_EQ(run.status, 1);
  // The host's message alone: the runner does not start on a game that is not there.
  EXPECT_EQ(run.err, "vantor: cannot find the game " + folder.File("nothing.ios") + ": no such file or folder\n");
  EXPECT_EQ(run.out, "");
}

TEST(StartUp, OversizedGameFileIsRefusedBeforeItIsRead) {
  CTempFolder folder;
  const std::string path = folder.File("huge.ios");
  WriteBytes(path, GoodGame());
  // The new size is 2147483648 + 16 = 2147483664 bytes, just past what a signed 32-bit length can
  // hold. The file starts as a good game, so its size is the only reason to refuse it.
  std::filesystem::resize_file(path, (uint64_t(1) << 31) + 16);  // sparse: nothing is written
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), path, "-debugoutput", "x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("The game file " + path + " is too large"), std::string::npos) << run.err;
  // With -debugoutput on, a normal start logs "Reading File" (see LogLinesInOrder), so its absence
  // shows that the refusal came first.
  EXPECT_EQ((run.out + run.err).find("Reading File"), std::string::npos) << run.out << run.err;
}

// A command line that vantor cannot accept ends with status 2, apart from the status 1 of a game
// that cannot be found or loaded.
TEST(HostCommand, OptionsAndUsage) {
  CTempFolder folder;
  SRunResult bad = RunVantor(folder, {"--frobnicate", "game.ios"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("usage: vantor"), std::string::npos);
  // The runner's own options, with a single dash, belong after the game's path; before it they are
  // refused like an unknown option.
  SRunResult runnerOptionFirst = RunVantor(folder, {"-noaudio", "game.ios"});
  EXPECT_EQ(runnerOptionFirst.status, 2);
  // The 2 is taken as the value of --max-frames, which leaves no argument to be the game.
  SRunResult noGame = RunVantor(folder, {"--max-frames", "2"});
  EXPECT_EQ(noGame.status, 2);
  SRunResult badCount = RunVantor(folder, {"--max-frames", "soon", "game.ios"});
  EXPECT_EQ(badCount.status, 2);
  // Everything before the last argument is acceptable here, so the status and the message are due
  // to the quote inside a"b alone.
  SRunResult quote = RunVantor(folder, {"--max-frames", "1", "game.ios", "-dir", "a\"b"});
  EXPECT_EQ(quote.status, 2);
  EXPECT_NE(quote.err.find("cannot hold a double quote"), std::string::npos) << quote.err;
  // Help and version text that was asked for goes to standard output with status 0, whereas the
  // usage text after a mistake goes to standard error.
  SRunResult help = RunVantor(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--save-dir DIR"), std::string::npos);
  SRunResult version = RunVantor(folder, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("built-in functions registered"), std::string::npos);
}

TEST(HostCommand, BundleFolderRunsItsGame) {
  CTempFolder folder;
  // The game lies in the games folder inside the bundle, and only the bundle's own path is passed
  // to vantor.
  WriteBytes(folder.File("bundle/games/game.ios"), Game("project \"Bundled\"\n"));
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1", "--no-frame-limit",
                                      folder.File("bundle"), "-debugoutput", "x"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The runner is handed the full path of the game found inside the bundle, in quotes, followed by
  // the options that came after the bundle on vantor's command line.
  EXPECT_NE(run.err.find("CommandLine: -game \"" + folder.File("bundle") + "/games/game.ios\" -debugoutput x"),
            std::string::npos)
      << run.err;
}

}  // namespace

namespace {

// Nothing in these games calls the code entry named broken, so a name that cannot be resolved has
// to end the process even though its code is never reached.
TEST(StartUp, UnresolvedNamesEndTheProcess) {
  struct SCase {
    const char* code;
    const char* message;
  };
  const SCase cases[] = {
      {"  call.i no_such_function 0\n  popz.v\n", "Unable to find function no_such_function"},
      {"  pushbltn no_such_builtin\n  popz.v\n", "Unable to find variable no_such_builtin"},
  };
  for (const SCase& c : cases) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string("code broken\n") + c.code + "end\n"));
    EXPECT_EQ(run.status, 1) << c.message << "\n" << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("Entering main loop."), std::string::npos);
  }
}

}  // namespace

namespace {

// The same code at the current format level and, rewritten from the old
// opcode numbering by the loader, at older levels (whose files carry no
// variable counts: the global still gets its slot).
TEST(StartUp, GlobalInitialisationCodePrints) {
  for (const char* level : {"format 17\n", "format 14\n", "format 10\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) +
                                          "global_init\n"
                                          "  push.s \"Hello from the game\"\n"
                                          "  conv.s.v\n"
                                          "  call.i show_debug_message 1\n"
                                          "  popz.v\n"
                                          "  push.d 2.5\n"
                                          "  push.i 2\n"
                                          "  cmp.i.d gt\n"
                                          "  bf skip\n"
                                          "  push.d 2.5\n"
                                          "  conv.d.v\n"
                                          "  call.i show_debug_message 1\n"
                                          "  popz.v\n"
                                          "skip:\n"
                                          "  push.d 7\n"
                                          "  pop.v.d global.counter\n"
                                          "  push.v global.counter\n"
                                          "  call.i show_debug_message 1\n"
                                          "  popz.v\n"
                                          "end\n"
                                          "script helper\n"
                                          "  exit.i\n"
                                          "end\n"));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    // Whole output is compared, so nothing else may be printed. The comparison is 2.5 > 2, which
    // is true, so bf does not jump to skip and the second line appears. A fractional number prints
    // with two decimals (2.50) and a whole one with none (7).
    EXPECT_EQ(run.out, "Hello from the game\n2.50\n7\n") << level << run.err;
  }
}

// The HTTP and zip libraries, with the many libraries they need, are opened
// by the first request or archive, GL by the first context and SDL2 by the
// first window or sensor: neither a game that uses none of them nor
// --version has the dynamic loader open them (its report of the files it
// opens goes to standard error).
TEST(StartUp, HttpAndZipLibrariesWaitForTheirFirstUse) {
  CTempFolder folder;
  // The programs started below inherit this variable, and their dynamic loader then reports each
  // file it opens. The test process is already loaded.
  setenv("LD_DEBUG", "files", 1);
  SRunResult run = RunGame(folder, Game("global_init\n  push.s \"hi\"\n  conv.s.v\n  call.i show_debug_message 1\n"
                                        "  popz.v\nend\n"));
  SRunResult version = RunVantor(folder, {"--version"});
  // Cleared before the first check, since a failing ASSERT leaves the test at once and later runs
  // would otherwise get loader reports in their standard error.
  unsetenv("LD_DEBUG");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(version.status, 0) << version.err;
  for (const SRunResult* result : {&run, &version}) {
    // Without a report the searches below would find nothing and pass without proving anything, so
    // the test first makes sure there is one.
    ASSERT_NE(result->err.find("file="), std::string::npos) << "no loader report in\n" << result->err;
    EXPECT_EQ(result->err.find("libcurl"), std::string::npos) << result->err;
    EXPECT_EQ(result->err.find("libzip"), std::string::npos) << result->err;
    EXPECT_EQ(result->err.find("libEGL"), std::string::npos) << result->err;
    EXPECT_EQ(result->err.find("libGLES"), std::string::npos) << result->err;
    EXPECT_EQ(result->err.find("libSDL2"), std::string::npos) << result->err;
  }
}

}  // namespace

}  }  // namespace
