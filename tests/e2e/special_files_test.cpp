// Fifos where a game writes a file or the audio opens one: every writer of
// the file built-ins fails at once as a failed write does and leaves the
// fifo as it was (with or without a reader at its other end); a fifo named
// like a music file, a streamed sound or a stream made from a file is
// passed over. A run that hung on one would be killed by its bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

struct SWriterRow {
  const char* row;
  const char* file;
  std::string code;  // writes the file named by the expression in global.n; leaves its result in global.v
};

std::vector<SWriterRow> WriterRows() {
  const std::string n = Var("global.n");
  auto result = [](const std::string& expression) { return Store("global.v", expression); };
  const std::string none = Store("global.v", Str("-"));
  return {
      {"text", "text.txt",
       Store("global.f", Call("file_text_open_write", {n})) +
           Drop(Call("file_text_write_string", {Var("global.f"), Str("words")})) +
           Drop(Call("file_text_close", {Var("global.f")})) + none},
      {"append", "append.txt",
       Store("global.f", Call("file_text_open_append", {n})) +
           Drop(Call("file_text_write_string", {Var("global.f"), Str("words")})) +
           Drop(Call("file_text_close", {Var("global.f")})) + none},
      {"binary", "binary.dat",
       Store("global.f", Call("file_bin_open", {n, Num(1)})) + Drop(Call("file_bin_write_byte", {Var("global.f"), Num(65)})) +
           Drop(Call("file_bin_close", {Var("global.f")})) + none},
      {"binary both ways", "both.dat",
       Store("global.f", Call("file_bin_open", {n, Num(2)})) + Drop(Call("file_bin_write_byte", {Var("global.f"), Num(65)})) +
           Drop(Call("file_bin_close", {Var("global.f")})) + none},
      {"legacy", "legacy.txt",
       Drop(Call("file_open_write", {n})) + Drop(Call("file_close")) + none},
      {"buffer", "buffer.dat",
       Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)})) +
           Drop(Call("buffer_write", {Var("global.b"), Num(1), Num(65)})) +
           Drop(Call("buffer_save", {Var("global.b"), n})) + none},
      {"ini", "settings.ini",
       Drop(Call("ini_open", {n})) + Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) +
           Drop(Call("ini_close")) + none},
      {"saved game", "game.sav", Drop(Call("game_save", {n})) + none},
      {"secure map", "secure.dat",
       Store("global.m", Call("ds_map_create")) + Drop(Call("ds_map_add", {Var("global.m"), Str("k"), Str("v")})) +
           Drop(Call("ds_map_secure_save", {Var("global.m"), n})) + none},
      {"surface", "surface.png",
       Store("global.s", Call("surface_create", {Num(8), Num(4)})) +
           Drop(Call("surface_save", {Var("global.s"), n})) + none},
      {"screen", "screen.png", Drop(Call("screen_save", {n})) + none},
      {"copy", "copy.txt", result(Call("file_copy", {Str("source.txt"), n}))},
  };
}

// The first frame runs each writer on its fifo and says "<row> <result>
// <file_exists> <quick>", quick when the write took less than a second.
std::string WritersGame() {
  std::string code = "    push.v global.l\n    call.i ds_list_size 1\n" + Num(0) + "    cmp.v.v eq\n    bf done\n";
  code += Store("global.f", Call("file_text_open_write", {Str("source.txt")})) +
          Drop(Call("file_text_write_string", {Var("global.f"), Str("source")})) +
          Drop(Call("file_text_close", {Var("global.f")}));
  for (const SWriterRow& row : WriterRows()) {
    code += Store("global.n", Str(row.file)) + Store("global.t", Call("get_timer")) + row.code;
    const std::string quick = Call("get_timer") + Var("global.t") + "    sub.v.v\n" + Num(1e6) + "    cmp.v.v lt\n    conv.b.v\n";
    code += Print({Str(std::string("wrote ") + row.row), Var("global.v"), Call("file_exists", {Var("global.n")}), quick});
  }
  code += "done:\n" + Drop(Call("ds_list_add", {Var("global.l"), Num(1)}));
  return "global_init\n" + Store("global.l", Call("ds_list_create")) +
         "end\nobject ctl\n  event draw\n" + code + "  end\nend\nroom r0 width 32 height 24\n  instance ctl 0 0\nend\n";
}

bool IsFifo(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST(SpecialFiles, WritesToAFifoInTheSaveAreaFailAtOnceAndLeaveIt) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(WritersGame()));
  std::filesystem::create_directories(folder.File("save"));
  // Every other fifo has a reader, so opening it to write would not wait:
  // nothing may reach that reader either.
  std::vector<int> readers;
  std::string expected;
  int k = 0;
  for (const SWriterRow& row : WriterRows()) {
    const std::string path = folder.File(std::string("save/") + row.file);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    if (k++ % 2 == 1) {
      const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0) << path;
      readers.push_back(fd);
    }
    expected += std::string("wrote ") + row.row + " " + (row.row == std::string("copy") ? "-1" : "-") + " 0 1\n";
  }
  const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--offscreen", "--save-dir",
                                             folder.File("save"), "--max-frames", "2", "--no-frame-limit",
                                             folder.File("game.ios")},
                                    0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string said;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("wrote ", 0) == 0) said += line + "\n";
  EXPECT_EQ(said, expected) << run.out << run.err;
  EXPECT_NE(run.err.find("WARNING: Game save failed, game.sav could not be written"), std::string::npos) << run.err;
  for (const SWriterRow& row : WriterRows()) EXPECT_TRUE(IsFifo(folder.File(std::string("save/") + row.file))) << row.row;
  for (const int fd : readers) {
    char byte;
    EXPECT_LE(read(fd, &byte, 1), 0);
    close(fd);
  }
}

// A legacy game's MP3 music and an audio-engine game's streamed sound and
// stream from a file, each a fifo in the bundle: nothing plays, the run goes on.
TEST(SpecialFiles, AFifoAsASoundOrMusicFileOfTheBundleIsPassedOver) {
  struct SCase {
    const char* what;
    std::string game;
    std::vector<std::string> fifos;
    std::vector<std::string> said;  // parts of standard output; $ stands for the test's folder
  };
  const std::string frame = "    push.v global.l\n    call.i ds_list_size 1\n" + Num(0) + "    cmp.v.v eq\n    bf done\n";
  const std::string tail = "done:\n" + Drop(Call("ds_list_add", {Var("global.l"), Num(1)})) +
                           "  end\nend\nroom r0 width 32 height 24\n  instance ctl 0 0\nend\n";
  const std::string start = "global_init\n" + Store("global.l", Call("ds_list_create")) + "end\n";
  const std::vector<SCase> cases = {
      {"legacy music",
       "option new_audio 0\nsound music kind 1 extension .mp3 file Music.mp3\n" + start + "object ctl\n  event step\n" +
           frame + Drop(Call("sound_play", {Num(0)})) + Print({Str("played music")}) + tail,
       {"music.mp3", "games/music.mp3"},
       {"$/music.mp3: cannot open $/music.mp3\n", "\nplayed music\n"}},
      {"streamed sound",
       "sound stream kind 1 file stream.ogg\n" + start + "object ctl\n  event step\n" + frame +
           Print({Str("played"), Call("audio_play_sound", {Num(0), Num(1), Num(0)}) + Num(0) + "    cmp.v.v ge\n    conv.b.v\n"}) +
           Print({Str("stream"), Call("audio_create_stream", {Str("made.ogg")})}) + tail,
       {"stream.ogg", "made.ogg"},
       {"could not find audio file for sound stream.ogg", "\nplayed 1\n",
        "could not file file 'made.ogg'", "\nstream -1\n"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(c.game));
    std::filesystem::create_directories(folder.File("games"));
    for (const std::string& fifo : c.fifos) ASSERT_EQ(mkfifo(folder.File(fifo).c_str(), 0644), 0) << fifo;
    const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir",
                                               folder.File("save"), "--max-frames", "4", "--no-frame-limit",
                                               "--sound-wav", folder.File("out.wav"), folder.File("game.ios")});
    EXPECT_EQ(run.status, 0) << run.err;
    for (std::string part : c.said) {
      for (size_t at; (at = part.find('$')) != std::string::npos;) part.replace(at, 1, folder.Path());
      EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out << run.err;
    }
    for (const std::string& fifo : c.fifos) EXPECT_TRUE(IsFifo(folder.File(fifo))) << fifo;
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
