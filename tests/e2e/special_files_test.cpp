// Fifos where a game writes a file or the audio opens one: every writer of
// the file built-ins fails at once as a failed write does (one that answers
// a file refuses it at the open) and leaves the fifo as it was (with or
// without a reader at its other end); a fifo named like a music file, a
// streamed sound or a stream made from a file is passed over. A run that hung on one would be killed by its bound. A
// folder named like a file the audio reads answers as a missing file does,
// and a folder in the save area does not hide a file of its name in the
// bundle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio_game.h"
#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"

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
  // A file's open, its answer the result; the writing and the close only on a file it opened.
  auto opened = [](const char* tag, const std::string& open, const std::string& write) {
    const std::string f = Var("global.f"), skip = std::string("unopened_") + tag;
    return Store("global.f", open) + Store("global.v", f) + f + Num(0) + "    cmp.v.v ge\n    bf " + skip + "\n" +
           write + skip + ":\n";
  };
  return {
      {"text", "text.txt",
       opened("text", Call("file_text_open_write", {n}),
              Drop(Call("file_text_write_string", {Var("global.f"), Str("words")})) +
                  Drop(Call("file_text_close", {Var("global.f")})))},
      {"append", "append.txt",
       opened("append", Call("file_text_open_append", {n}),
              Drop(Call("file_text_write_string", {Var("global.f"), Str("words")})) +
                  Drop(Call("file_text_close", {Var("global.f")})))},
      {"binary", "binary.dat",
       opened("binary", Call("file_bin_open", {n, Num(1)}),
              Drop(Call("file_bin_write_byte", {Var("global.f"), Num(65)})) +
                  Drop(Call("file_bin_close", {Var("global.f")})))},
      {"binary both ways", "both.dat",
       opened("both", Call("file_bin_open", {n, Num(2)}),
              Drop(Call("file_bin_write_byte", {Var("global.f"), Num(65)})) +
                  Drop(Call("file_bin_close", {Var("global.f")})))},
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
    // The writers that answer a file refuse it at the open.
    const bool answers = row.code.find("unopened_") != std::string::npos || row.row == std::string("copy");
    expected += std::string("wrote ") + row.row + " " + (answers ? "-1" : "-") + " 0 1\n";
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

// A row of the folder games: its code in the first frame, then, at frame 8,
// its name and a line of its answers.
struct SAnswerRow {
  std::string name;
  std::string start;
  std::vector<std::string> values;  // printed on the answer line
};

// Rows of "<what> folder" and "<what> missing", in pairs, and the rows of a
// file behind a save-area folder; the game of the rows given, its sounds first.
std::string AnswersGame(const std::string& sounds, const std::vector<SAnswerRow>& rows,
                        const std::vector<size_t>& which) {
  std::string start, answers;
  for (size_t k : which) {
    start += rows[k].start;
    answers += Print({Str(rows[k].name)}) + Print(rows[k].values);
  }
  return AudioGame_Text(sounds, {{0, start}, {8, answers}});
}

// Runs the rows' game in a folder that holds the folders and files the rows
// name, and checks that each folder row answers as its missing row, and each
// other row as expected (a row's name to its answer line).
void ExpectFolderRowsAnswerAsMissing(const std::string& sounds, const std::vector<SAnswerRow>& rows,
                                     const std::vector<std::string>& folders,
                                     const std::vector<std::pair<std::string, std::string>>& files,
                                     const std::map<std::string, std::string>& expected) {
  std::map<std::string, std::string> answered;
  ExpectEachRowInOneRun(
      RowNames(rows),
      [&](const std::vector<size_t>& which) {
        CTempFolder folder;
        for (const std::string& made : folders) std::filesystem::create_directories(folder.File(made));
        for (const auto& [name, bytes] : files)
          WriteBytes(folder.File(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        WriteBytes(folder.File("game.ios"), Game(AnswersGame(sounds, rows, which)));
        // Headless: a buffer file that cannot be loaded is a runtime error, which does not end the game there.
        const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "12",
                                                  "--no-frame-limit", "--sound-wav", folder.File("out.wav"),
                                                  folder.File("game.ios"), "-headless"});
        for (const std::string& made : folders) EXPECT_TRUE(std::filesystem::is_directory(folder.File(made))) << made;
        return run;
      },
      [&](size_t k, const std::string& block, const SRunResult&) {
        answered[rows[k].name] = block.substr(0, block.find('\n'));
        EXPECT_FALSE(answered[rows[k].name].empty()) << block;
      });
  for (const SAnswerRow& row : rows) {
    const std::string what = row.name.substr(0, row.name.rfind(' '));
    if (row.name.ends_with(" folder")) {
      EXPECT_EQ(answered[row.name], answered[what + " missing"]) << row.name;
    }
    if (expected.count(row.name)) {
      EXPECT_EQ(answered[row.name], expected.at(row.name)) << row.name;
    }
  }
}

// An audio-engine game: a stream made from a file, a streamed sound of the
// game, an audio group's file and a buffer loaded from a file, each named by
// a folder of the bundle and by nothing; a buffer file of the bundle behind a
// folder of its name in the save area.
TEST(SpecialFiles, AFolderAsAStreamSoundGroupOrBufferFileAnswersAsAMissingFile) {
  std::vector<SAnswerRow> rows;
  std::vector<std::string> folders = {"save/shadow.dat"};
  int sound = 0;
  std::string sounds = "audio_group audiogroup_default\naudio_group folder\naudio_group missing\n";
  for (const std::string which : {"folder", "missing"}) {
    const std::string s = "global.s_" + which, v = "global.v_" + which, p = "global.p_" + which,
                      g = "global.g_" + which, b = "global.b_" + which, group = which == "folder" ? "1" : "2";
    sounds += "sound streamed_" + which + " kind 1 file streamed_" + which + ".ogg\n" + "sound grouped_" + which +
              " group " + group + "\n";
    sound += 2;
    rows.push_back({"stream " + which,
                    Store(s, Call("audio_create_stream", {Str("made_" + which + ".ogg")})) +
                        Store(v, Call("audio_play_sound", {Var(s), Num(1), Num(0)})),
                    {Var(s), Var(v), Call("audio_is_playing", {Var(v)})}});
    rows.push_back({"streamed sound " + which, Store(p, Call("audio_play_sound", {Num(sound - 2), Num(1), Num(0)})),
                    {Var(p) + Num(0) + "    cmp.v.v ge\n    conv.b.v\n", Call("audio_is_playing", {Var(p)})}});
    rows.push_back({"audio group " + which, Store(g, Call("audio_group_load", {Num(std::stod(group))})),
                    {Var(g), Call("audio_group_is_loaded", {Num(std::stod(group))})}});
    rows.push_back({"buffer " + which, Store(b, Call("buffer_load", {Str("buffer_" + which + ".dat")})), {Var(b)}});
    if (which == "folder") {
      for (const char* made : {"made_folder.ogg", "streamed_folder.ogg", "audiogroup1.dat", "buffer_folder.dat"})
        folders.push_back(made);
    }
  }
  rows.push_back({"buffer hidden by a folder in the save area",
                  Store("global.shadow", Call("buffer_load", {Str("shadow.dat")})),
                  {Var("global.shadow") + Num(0) + "    cmp.v.v ge\n    conv.b.v\n"}});
  ExpectFolderRowsAnswerAsMissing(sounds, rows, folders, {{"shadow.dat", "four"}},
                                  {{"stream missing", "-1 0 0"}, {"buffer missing", "-1"},
                                   {"buffer hidden by a folder in the save area", "1"}});
}

// A legacy game: a sound added from a file and the MP3 music of a sound,
// each named by a folder (in the bundle and its games folder) and by
// nothing; a sound file of the bundle behind a folder of its name in the
// save area.
TEST(SpecialFiles, AFolderAsALegacySoundOrMusicFileAnswersAsAMissingFile) {
  std::vector<SAnswerRow> rows;
  std::vector<std::string> folders = {"save/shadow.wav"};
  std::string sounds = "option new_audio 0\n";
  int index = 0;
  for (const std::string which : {"folder", "missing"}) {
    sounds += "sound music_" + which + " kind 1 extension .mp3 file Music_" + which + ".mp3\n";
    const std::string music = std::to_string(index++);
    rows.push_back({"music " + which, Drop(Call("sound_play", {Num(std::stod(music))})),
                    {Call("sound_isplaying", {Num(std::stod(music))})}});
    rows.push_back({"sound file " + which, "", {Call("sound_add", {Str("sound_" + which + ".wav"), Num(0), Num(0)})}});
  }
  for (const char* made : {"music_folder.mp3", "games/music_folder.mp3", "sound_folder.wav"}) folders.push_back(made);
  rows.push_back({"sound hidden by a folder in the save area", "",
                  {Call("sound_add", {Str("shadow.wav"), Num(0), Num(0)}) + Num(0) +
                   "    cmp.v.v ge\n    conv.b.v\n"}});
  ExpectFolderRowsAnswerAsMissing(sounds, rows, folders, {{"shadow.wav", "RIFF"}},
                                  {{"music missing", "0"}, {"sound file missing", "-1"},
                                   {"sound hidden by a folder in the save area", "1"}});
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
