// Where a file name lives, through the vantor binary run from the game's
// folder: every writer of the file built-ins (text and binary files,
// buffers, INI files, surface and screen pictures, secure maps, saved
// games) puts a name in one place of the save area, and every reader finds
// it there, for save folders given relative or absolute, inside the game's
// folder, outside it, the game's folder itself, the folder above it and a
// link in the game's folder to a folder outside; the names relative,
// absolute in the save area (game_save_id) and absolute in the game's
// folder (working_directory). Files an earlier runner put at other places
// of the save area are still read there, and a name stays one file when it
// is written, deleted or renamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The three name forms: a tag that starts each file's name, and the text put before it.
struct SNameForm {
  const char* tag;
  std::string prefix;  // an expression
};
const std::vector<SNameForm>& NameForms() {
  static const std::vector<SNameForm> forms = {
      {"rel", Str("")}, {"sid", Var("self.game_save_id")}, {"wd", Var("self.working_directory")}};
  return forms;
}

std::string Add(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }
std::string Named(const SNameForm& form, const std::string& file) {
  return Add(form.prefix, Str(std::string(form.tag) + "_" + file));
}

// global.o = what, or -1 when the value in global.r is below 0 (a reader
// that found nothing).
int g_label = 0;
std::string WhenFound(const std::string& what) {
  const std::string skip = "skip" + std::to_string(g_label++);
  return Store("global.o", Num(-1)) + Var("global.r") + Num(0) + "    cmp.v.v ge\n    bf " + skip + "\n" +
         Store("global.o", what) + skip + ":\n";
}

// Readers of a file as bytes: its size through a binary file and through a buffer.
std::string BinarySize(const std::string& name) {
  const std::string closed = "binclosed" + std::to_string(g_label++);
  return Store("global.r", Call("file_bin_open", {name, Num(0)})) +
         WhenFound(Call("file_bin_size", {Var("global.r")})) + Store("global.bin", Var("global.o")) +
         Var("global.r") + Num(0) + "    cmp.v.v ge\n    bf " + closed + "\n" +
         Drop(Call("file_bin_close", {Var("global.r")})) + closed + ":\n";
}
// (buffer_load of a missing file is an error that ends the run: asked only of a file that exists.)
std::string BufferSize(const std::string& name) {
  return Store("global.r", Call("file_exists", {name}) + Num(1) + "    sub.v.v\n") +
         WhenFound(Call("buffer_get_size", {Call("buffer_load", {name})})) + Store("global.buf", Var("global.o"));
}

// Four writers of the same INI text: "[s]" then "k=<writer>".
std::string TextWriters(const SNameForm& f) {
  std::string code;
  code += Store("global.f", Call("file_text_open_write", {Named(f, "text.ini")}));
  code += Drop(Call("file_text_write_string", {Var("global.f"), Str("[s]")}));
  code += Drop(Call("file_text_writeln", {Var("global.f")}));
  code += Drop(Call("file_text_write_string", {Var("global.f"), Str("k=text")}));
  code += Drop(Call("file_text_writeln", {Var("global.f")}));
  code += Drop(Call("file_text_close", {Var("global.f")}));
  code += Store("global.f", Call("file_bin_open", {Named(f, "bin.ini"), Num(1)}));
  for (const char c : std::string("[s]\nk=bin\n"))
    code += Drop(Call("file_bin_write_byte", {Var("global.f"), Num(static_cast<unsigned char>(c))}));
  code += Drop(Call("file_bin_close", {Var("global.f")}));
  code += Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)}));
  code += Drop(Call("buffer_write", {Var("global.b"), Num(13), Str("[s]\\nk=buffer\\n")}));
  code += Drop(Call("buffer_save", {Var("global.b"), Named(f, "buffer.ini")}));
  code += Drop(Call("ini_open", {Named(f, "ini.ini")}));
  code += Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("ini")}));
  code += Drop(Call("ini_close"));
  return code;
}

// Each reader of one text file: "<name> <exists> <first line> <binary size> <buffer size> <INI value>".
std::string TextReaders(const SNameForm& f, const std::string& file) {
  const std::string name = Named(f, file);
  std::string code = Store("global.r", Call("file_text_open_read", {name}));
  code += WhenFound(Call("file_text_read_string", {Var("global.r")})) + Store("global.line", Var("global.o"));
  const std::string closed = "textclosed" + std::to_string(g_label++);
  code += Var("global.r") + Num(0) + "    cmp.v.v ge\n    bf " + closed + "\n" +
          Drop(Call("file_text_close", {Var("global.r")})) + closed + ":\n";
  code += BinarySize(name) + BufferSize(name);
  code += Drop(Call("ini_open", {name}));
  code += Store("global.value", Call("ini_read_string", {Str("s"), Str("k"), Str("none")}));
  code += Drop(Call("ini_close"));
  return code + Print({Str(std::string(f.tag) + "_" + file), Call("file_exists", {name}), Var("global.line"),
                       Var("global.bin"), Var("global.buf"), Var("global.value")});
}

// Pictures of a surface and of the screen; each reader: "<name> <exists>
// <sprite width> <background width> <binary size> <buffer size>".
std::string PictureWriters(const SNameForm& f) {
  return Store("global.s", Call("surface_create", {Num(8), Num(4)})) + Drop(Call("surface_set_target", {Var("global.s")})) +
         Drop(Call("draw_clear", {Num(255)})) + Drop(Call("surface_reset_target")) +
         Drop(Call("surface_save", {Var("global.s"), Named(f, "surface.png")})) +
         Drop(Call("screen_save", {Named(f, "screen.png")}));
}
std::string PictureReaders(const SNameForm& f, const std::string& file) {
  const std::string name = Named(f, file);
  std::string code = Store("global.r", Call("sprite_add", {name, Num(1), Num(0), Num(0), Num(0), Num(0)}));
  code += WhenFound(Call("sprite_get_width", {Var("global.r")})) + Store("global.sw", Var("global.o"));
  code += Store("global.r", Call("background_add", {name, Num(0), Num(0)}));
  code += WhenFound(Call("background_get_width", {Var("global.r")})) + Store("global.bw", Var("global.o"));
  code += BinarySize(name) + BufferSize(name);
  return code + Print({Str(std::string(f.tag) + "_" + file), Call("file_exists", {name}), Var("global.sw"),
                       Var("global.bw"), Var("global.bin"), Var("global.buf")});
}

// A secure map: "<name> <exists> <value read back> <buffer size>".
std::string SecureMapWriter(const SNameForm& f) {
  return Store("global.m", Call("ds_map_create")) + Drop(Call("ds_map_add", {Var("global.m"), Str("k"), Str("secure")})) +
         Drop(Call("ds_map_secure_save", {Var("global.m"), Named(f, "secure.dat")}));
}
std::string SecureMapReader(const SNameForm& f) {
  const std::string name = Named(f, "secure.dat");
  std::string code = Store("global.r", Call("ds_map_secure_load", {name}));
  code += WhenFound(Call("ds_map_find_value", {Var("global.r"), Str("k")})) + Store("global.value", Var("global.o"));
  code += BufferSize(name);
  return code + Print({Str(std::string(f.tag) + "_secure.dat"), Call("file_exists", {name}), Var("global.value"),
                       Var("global.buf")});
}

// The draw event: the first frame writes and reads every file of each form;
// frames 2 to 4 each save the game as the form's file with global.x = the
// frame and load it back after changing x, and the next frame says x.
std::string DrawEvent() {
  g_label = 0;
  const std::string frame = "    push.v global.l\n    call.i ds_list_size 1\n";
  std::string code = frame + Num(0) + "    cmp.v.v eq\n    bf later\n";
  for (const SNameForm& f : NameForms()) {
    code += TextWriters(f);
    for (const char* file : {"text.ini", "bin.ini", "buffer.ini", "ini.ini"}) code += TextReaders(f, file);
    code += PictureWriters(f);
    for (const char* file : {"surface.png", "screen.png"}) code += PictureReaders(f, file);
    code += SecureMapWriter(f) + SecureMapReader(f);
  }
  code += "later:\n" + frame + Num(1) + "    cmp.v.v gt\n    bf saves\n" + Print({Str("loaded"), Var("global.x")});
  code += "saves:\n";
  for (size_t k = 0; k < NameForms().size(); ++k) {
    const SNameForm& f = NameForms()[k];
    const std::string next = "notform" + std::to_string(k);
    code += frame + Num(double(k + 1)) + "    cmp.v.v eq\n    bf " + next + "\n";
    code += Store("global.x", Num(double(k + 1))) + Drop(Call("game_save", {Named(f, "game.sav")}));
    code += Print({Str(std::string(f.tag) + "_game.sav"), Call("file_exists", {Named(f, "game.sav")})});
    code += Store("global.x", Num(-1)) + Drop(Call("game_load", {Named(f, "game.sav")})) + next + ":\n";
  }
  return code + Drop(Call("ds_list_add", {Var("global.l"), Num(1)}));
}

std::string PlacesGame() {
  return "global_init\n" + Store("global.l", Call("ds_list_create")) + Store("global.x", Num(0)) +
         "end\nobject ctl\n  event draw\n" + DrawEvent() +
         "  end\nend\nroom r0 width 32 height 24\n  instance ctl 0 0\nend\n";
}

std::string Bytes(const std::string& path) {
  return std::filesystem::exists(path) ? std::to_string(std::filesystem::file_size(path)) : "-1";
}
// A PNG's width from its header; -1 when the file is missing or is no PNG.
std::string PngWidth(const std::string& path) {
  const std::string bytes = ReadText(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return "-1";
  uint32_t width = 0;
  for (int i = 16; i < 20; ++i) width = (width << 8) | uint8_t(bytes[size_t(i)]);
  return std::to_string(width);
}

struct SSaveFolder {
  const char* what;
  std::string given;  // --save-dir: relative to the game's folder, or below the test's folder when absolute
  bool absolute;
  std::string place;  // the save folder, below the test's folder
  bool holdsGame;     // the save folder is the game's folder or holds it
  std::string linkedTo = {};  // when set: the save folder is a link to this folder, below the test's folder
};
const std::vector<SSaveFolder>& SaveFolders() {
  static const std::vector<SSaveFolder> folders = {
      {"relative inside the game's folder", "save", false, "game/save", false},
      {"absolute inside the game's folder", "game/data", true, "game/data", false},
      {"relative outside", "../outside", false, "outside", false},
      {"absolute outside", "elsewhere/deep", true, "elsewhere/deep", false},
      {"the game's folder", ".", false, "game", true},
      {"the folder above the game's", "..", false, "", true},
      {"a link in the game's folder to a folder outside", "save", false, "game/save", false, "linked"},
  };
  return folders;
}

// The game's folder and the save folder of a layout in the test's folder.
struct SLayout {
  std::string game, save;
  SLayout(const CTempFolder& folder, const SSaveFolder& s)
      : game(folder.File("game")), save(s.place.empty() ? folder.Path() : folder.File(s.place)) {
    if (s.linkedTo.empty()) return;
    std::filesystem::create_directories(folder.File(s.linkedTo));
    std::filesystem::create_directories(game);
    std::filesystem::create_directory_symlink(folder.File(s.linkedTo), save);
  }
};

// vantor run from the game's folder on its game.ios for frames.
SRunResult RunPlaces(const CTempFolder& folder, const SSaveFolder& s, int frames) {
  return RunProgram(folder,
                    {"timeout", "-s", "KILL", "300", "env", "-C", folder.File("game"), VANTOR_BINARY, "--offscreen",
                     "--save-dir", s.absolute ? folder.File(s.given) : s.given, "--max-frames", std::to_string(frames),
                     "--no-frame-limit", "game.ios"},
                    0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
}

// The game's own lines (the runner's log lines come between them).
std::string GameLines(const std::string& out, const std::vector<std::string>& starts) {
  std::string said;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& start : starts)
      if (line.rfind(start, 0) == 0) said += line + "\n";
  }
  return said;
}

TEST(SavePlaces, EveryWriterAndReaderAgreeWhereANameLives) {
  const std::vector<uint8_t> game = Game(PlacesGame());
  for (const SSaveFolder& s : SaveFolders()) {
    SCOPED_TRACE(s.what);
    CTempFolder folder;
    const SLayout layout(folder, s);
    const std::string &gameFolder = layout.game, &save = layout.save;
    WriteBytes(gameFolder + "/game.ios", game);
    const SRunResult run = RunPlaces(folder, s, 5);
    ASSERT_EQ(run.status, 0) << run.err;

    std::string expected;
    for (const SNameForm& f : NameForms()) {
      // A name in the game's folder is kept where the save area holds that folder.
      const std::string at = (std::string(f.tag) == "wd" && s.holdsGame ? gameFolder : save) + "/" + f.tag + "_";
      for (const char* file : {"text", "bin", "buffer", "ini"}) {
        const std::string path = at + file + ".ini";
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        expected += std::string(f.tag) + "_" + file + ".ini 1 [s] " + Bytes(path) + " " + Bytes(path) + " " + file + "\n";
      }
      for (const char* file : {"surface.png", "screen.png"}) {
        const std::string path = at + file;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        expected += std::string(f.tag) + "_" + file + " 1 " + PngWidth(path) + " " + PngWidth(path) + " " +
                    Bytes(path) + " " + Bytes(path) + "\n";
      }
      EXPECT_TRUE(std::filesystem::exists(at + "secure.dat")) << at << "secure.dat";
      expected += std::string(f.tag) + "_secure.dat 1 secure " + Bytes(at + "secure.dat") + "\n";
    }
    for (size_t k = 0; k < NameForms().size(); ++k) {
      const SNameForm& f = NameForms()[k];
      const std::string at = (std::string(f.tag) == "wd" && s.holdsGame ? gameFolder : save) + "/" + f.tag + "_";
      EXPECT_TRUE(std::filesystem::exists(at + "game.sav")) << at << "game.sav";
      expected += std::string(f.tag) + "_game.sav 1\nloaded " + std::to_string(k + 1) + "\n";
    }
    EXPECT_EQ(GameLines(run.out, {"rel_", "sid_", "wd_", "loaded "}), expected) << run.out << run.err;
    // Nothing lands in a copy of the save folder's path inside it.
    EXPECT_FALSE(std::filesystem::exists(save + "/" + std::filesystem::path(save).filename().string()));
  }
}

// Files an earlier runner wrote. It mapped a name in the game's folder into
// the save area even when the name lay in the area already: with the area
// inside the game's folder, game_save_id + NAME was at <area>/<area's
// folder>/NAME (save/save/NAME); with the area holding the game's folder,
// working_directory + NAME was at <area>/NAME. A read that finds nothing at
// a name's place reads the file there; a file at the own place is never
// hidden. A name is one file: once a write, a delete or a rename acts on
// it, nothing at its earlier place answers for it again. A link at an
// earlier place that leads out of the area is never followed.
const std::vector<SNameForm>& MovedForms() {
  static const std::vector<SNameForm> forms = {NameForms()[1], NameForms()[2]};
  return forms;
}

// "<name> <value of k>" of an INI file.
std::string IniValue(const std::string& shown, const std::string& name) {
  return Drop(Call("ini_open", {name})) + Store("global.value", Call("ini_read_string", {Str("s"), Str("k"), Str("none")})) +
         Drop(Call("ini_close")) + Print({Str(shown), Var("global.value")});
}

// Readers: global.line = a text file's first line (-1 when no read finds
// it), global.value = an INI file's k ("none"), global.size = the size of a
// buffer of one byte after loading the file into it.
std::string FirstLine(const std::string& name) {
  const std::string closed = "lineclosed" + std::to_string(g_label++);
  return Store("global.r", Call("file_text_open_read", {name})) +
         WhenFound(Call("file_text_read_string", {Var("global.r")})) + Store("global.line", Var("global.o")) +
         Var("global.r") + Num(0) + "    cmp.v.v ge\n    bf " + closed + "\n" +
         Drop(Call("file_text_close", {Var("global.r")})) + closed + ":\n";
}
std::string IniRead(const std::string& name) {
  return Drop(Call("ini_open", {name})) + Store("global.value", Call("ini_read_string", {Str("s"), Str("k"), Str("none")})) +
         Drop(Call("ini_close"));
}
std::string BufferRead(const std::string& name) {
  return Store("global.b2", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
         Drop(Call("buffer_load_ext", {Var("global.b2"), name, Num(0)})) +
         Store("global.size", Call("buffer_get_size", {Var("global.b2")})) + Drop(Call("buffer_delete", {Var("global.b2")}));
}

// Writers of the name.
std::string TextWrite(const std::string& name, const std::string& text) {
  return Store("global.f", Call("file_text_open_write", {name})) +
         Drop(Call("file_text_write_string", {Var("global.f"), Str(text)})) + Drop(Call("file_text_close", {Var("global.f")}));
}
std::string BufferSave(const std::string& name, const std::string& bytes) {
  std::string code = Store("global.b", Call("buffer_create", {Num(double(bytes.size())), Num(0), Num(1)}));
  for (const char c : bytes) code += Drop(Call("buffer_write", {Var("global.b"), Num(1), Num(static_cast<unsigned char>(c))}));
  return code + Drop(Call("buffer_save", {Var("global.b"), name})) + Drop(Call("buffer_delete", {Var("global.b")}));
}
std::string BinWrite(const std::string& name, int mode, const std::string& bytes) {
  std::string code = Store("global.f", Call("file_bin_open", {name, Num(mode)}));
  for (const char c : bytes)
    code += Drop(Call("file_bin_write_byte", {Var("global.f"), Num(static_cast<unsigned char>(c))}));
  return code + Drop(Call("file_bin_close", {Var("global.f")}));
}
std::string LegacyWrite(const std::string& name, const char* open, const std::string& text) {
  return Drop(Call(open, {name})) + Drop(Call("file_write_string", {Str(text)})) + Drop(Call("file_close"));
}

// A name read, written, read again and deleted, for a kind of file:
// "<shown> <read> <exists> <read> <deleted> <exists> <read>".
std::string ReadWriteDelete(const std::string& shown, const std::string& name, const std::function<std::string()>& read,
                            const std::string& value, const std::string& write) {
  return read() + Store("global.c1", Var(value)) + write + Store("global.c2", Call("file_exists", {name})) + read() +
         Store("global.c3", Var(value)) + Store("global.c4", Call("file_delete", {name})) +
         Store("global.c5", Call("file_exists", {name})) + read() +
         Print({Str(shown), Var("global.c1"), Var("global.c2"), Var("global.c3"), Var("global.c4"), Var("global.c5"),
                Var(value)});
}

// Each writer of a file the earlier runner put there ("old"), then a
// delete: "<shown> <exists> <first line> <deleted> <exists> <first line>".
struct SWriter {
  const char* file;
  std::function<std::string(const std::string&)> write;
  const char* line;  // the first line written
};
const std::vector<SWriter>& Writers() {
  static const std::vector<SWriter> writers = {
      {"w_text.txt", [](const std::string& n) { return TextWrite(n, "new"); }, "new"},
      {"w_append.txt",
       [](const std::string& n) {
         return Store("global.f", Call("file_text_open_append", {n})) +
                Drop(Call("file_text_write_string", {Var("global.f"), Str("more")})) +
                Drop(Call("file_text_close", {Var("global.f")}));
       },
       "old"},
      {"w_bin.txt", [](const std::string& n) { return BinWrite(n, 1, "new"); }, "new"},
      {"w_binrw.txt", [](const std::string& n) { return BinWrite(n, 2, "N"); }, "Nld"},
      {"w_buffer.txt", [](const std::string& n) { return BufferSave(n, "new"); }, "new"},
      {"w_ini.txt",
       [](const std::string& n) {
         return Drop(Call("ini_open", {n})) + Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) +
                Drop(Call("ini_close"));
       },
       "[s]"},
      {"w_copy.txt", [](const std::string& n) { return Drop(Call("file_copy", {Str("fresh.txt"), n})); }, "fresh"},
      {"w_legacy.txt", [](const std::string& n) { return LegacyWrite(n, "file_open_write", "new"); }, "new"},
      {"w_legacyappend.txt", [](const std::string& n) { return LegacyWrite(n, "file_open_append", "more"); }, "old"},
  };
  return writers;
}

// After reading every moved form's files through every reader, deleting
// one and writing one anew, the first frame acts on one file of each kind
// (read, written, deleted), has each writer write one and deletes it,
// renames, and meets links at earlier places; frames 1 and 2 load the game
// saved under each form, frame 2 then saves each again and deletes it and
// loads it (nothing), and frame 3 says what was loaded. With a file
// "produce" beside it, the first frame writes the files under relative names
// and saves the game with x = 7.
std::string EarlierPlacesGame() {
  g_label = 0;
  const std::string frame = "    push.v global.l\n    call.i ds_list_size 1\n";
  const SNameForm& rel = NameForms()[0];
  std::string code = frame + Num(0) + "    cmp.v.v eq\n    bf later\n";
  code += Call("file_exists", {Str("produce")}) + Num(1) + "    cmp.v.v eq\n    bf readers\n";
  code += TextWriters(rel) + PictureWriters(rel) + SecureMapWriter(rel) + Store("global.x", Num(7)) +
          Drop(Call("game_save", {Named(rel, "game.sav")})) + "    b done\nreaders:\n";
  code += TextWrite(Str("fresh.txt"), "fresh");
  for (const SNameForm& f : MovedForms()) {
    const std::string tag = f.tag;
    for (const char* file : {"text.ini", "bin.ini", "buffer.ini", "ini.ini"}) code += TextReaders(f, file);
    for (const char* file : {"surface.png", "screen.png"}) code += PictureReaders(f, file);
    code += SecureMapReader(f) + IniValue(tag + "_both.ini", Named(f, "both.ini"));
    code += Print({Str(tag + "_gone.ini"), Call("file_exists", {Named(f, "gone.ini")}),
                   Call("file_delete", {Named(f, "gone.ini")}), Call("file_exists", {Named(f, "gone.ini")})});
    code += Drop(Call("ini_open", {Named(f, "ini.ini")})) +
            Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("again")})) + Drop(Call("ini_close"));
    code += IniValue(tag + "_again", Named(f, "ini.ini"));

    // One file of each kind, read, written and deleted.
    const std::string text = Named(f, "cyc.txt"), ini = Named(f, "cyc.ini"), buffer = Named(f, "cyc.buf");
    code += ReadWriteDelete(tag + "_cyc.txt", text, [&] { return FirstLine(text); }, "global.line", TextWrite(text, "new"));
    code += ReadWriteDelete(tag + "_cyc.ini", ini, [&] { return IniRead(ini); }, "global.value",
                            Drop(Call("ini_open", {ini})) + Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("new")})) +
                                Drop(Call("ini_close")));
    code += ReadWriteDelete(tag + "_cyc.buf", buffer, [&] { return BufferRead(buffer); }, "global.size",
                            BufferSave(buffer, "newer"));
    // Written both at the own and the earlier place: deleted, then nothing answers.
    code += ReadWriteDelete(tag + "_both2.ini", Named(f, "both2.ini"), [&] { return IniRead(Named(f, "both2.ini")); },
                            "global.value", "");
    for (const SWriter& w : Writers()) {
      const std::string name = Named(f, w.file);
      code += w.write(name) + Store("global.c1", Call("file_exists", {name})) + FirstLine(name) +
              Store("global.c2", Var("global.line")) + Store("global.c3", Call("file_delete", {name})) +
              Store("global.c4", Call("file_exists", {name})) + FirstLine(name) +
              Print({Str(tag + "_" + w.file), Var("global.c1"), Var("global.c2"), Var("global.c3"), Var("global.c4"),
                     Var("global.line")});
    }

    // Renames: into a folder only the earlier place had (made there), into
    // one nowhere (refused), from a name held at both places, onto a name
    // held at its earlier place: "<renamed> <old exists> <new exists> <new's
    // first line or k>", then deleted: "<deleted> <exists>".
    const auto renamed = [&](const std::string& shown, const std::string& from, const std::string& to,
                             const std::function<std::string()>& read, const std::string& value) {
      return Store("global.c1", Call("file_rename", {from, to})) + Store("global.c2", Call("file_exists", {from})) +
             Store("global.c3", Call("file_exists", {to})) + read() + Store("global.c4", Var(value)) +
             Store("global.c5", Call("file_delete", {to})) +
             Print({Str(shown), Var("global.c1"), Var("global.c2"), Var("global.c3"), Var("global.c4"), Var("global.c5"),
                    Call("file_exists", {to})});
    };
    const std::string folderTo = Named(f, "sub/ren_b.txt"), nowhereTo = Named(f, "nowhere/ren_d.txt");
    code += renamed(tag + "_ren", Named(f, "ren_a.txt"), folderTo, [&] { return FirstLine(folderTo); }, "global.line");
    code += Print({Str(tag + "_ren_nowhere"), Call("file_rename", {Named(f, "ren_c.txt"), nowhereTo}),
                   Call("file_exists", {Named(f, "ren_c.txt")}), Call("file_exists", {nowhereTo})});
    const std::string bothTo = Named(f, "bothr_moved.ini");
    code += renamed(tag + "_bothr", Named(f, "bothr.ini"), bothTo, [&] { return IniRead(bothTo); }, "global.value");
    code += TextWrite(Named(f, "fresh.txt"), "fresh");
    const std::string onto = Named(f, "onto.txt");
    code += renamed(tag + "_onto", Named(f, "fresh.txt"), onto, [&] { return FirstLine(onto); }, "global.line");

    // Links at earlier places leading out, to a file and to a folder on the way.
    for (const char* file : {"link.txt", "ldir/x.txt"}) {
      const std::string name = Named(f, file);
      code += Store("global.c1", Call("file_exists", {name})) + FirstLine(name) + Store("global.c2", Var("global.line")) +
              BufferSave(name, "new") + Store("global.c3", Call("file_exists", {name})) + FirstLine(name) +
              Store("global.c4", Var("global.line")) + Store("global.c5", Call("file_delete", {name})) +
              Print({Str(tag + "_" + file), Var("global.c1"), Var("global.c2"), Var("global.c3"), Var("global.c4"),
                     Var("global.c5"), Call("file_exists", {name})});
    }
  }
  code += Store("global.x", Num(-1)) + Drop(Call("game_load", {Named(MovedForms()[0], "game.sav")})) + "    b done\n";
  code += "later:\n" + Print({Str("loaded"), Var("global.x")}) + frame + Num(1) + "    cmp.v.v eq\n    bf saves\n" +
          Store("global.x", Num(-1)) + Drop(Call("game_load", {Named(MovedForms()[1], "game.sav")})) + "    b done\n";
  // Each form's saved game, read above, is written, deleted, and then no load finds it.
  code += "saves:\n" + frame + Num(2) + "    cmp.v.v eq\n    bf done\n" + Store("global.x", Num(9));
  for (const SNameForm& f : MovedForms())
    code += Drop(Call("game_save", {Named(f, "game.sav")})) +
            Print({Str(std::string(f.tag) + "_game.sav"), Call("file_exists", {Named(f, "game.sav")}),
                   Call("file_delete", {Named(f, "game.sav")}), Call("file_exists", {Named(f, "game.sav")})});
  code += Store("global.x", Num(-5));
  for (const SNameForm& f : MovedForms()) code += Drop(Call("game_load", {Named(f, "game.sav")}));
  code += "done:\n" + Drop(Call("ds_list_add", {Var("global.l"), Num(1)}));
  return "global_init\n" + Store("global.l", Call("ds_list_create")) + Store("global.x", Num(0)) +
         "end\nobject ctl\n  event draw\n" + code + "  end\nend\nroom r0 width 32 height 24\n  instance ctl 0 0\nend\n";
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}
void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}
bool Holds(const std::string& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// A moved form's own place and its earlier place (the same in some layouts)
// in a layout, each a prefix of the form's file names.
struct SPlaces {
  std::string own, earlier;
};
SPlaces PlacesOf(const SLayout& layout, const SSaveFolder& s, const std::string& tag) {
  SPlaces places;
  places.own = (tag == "wd" && s.holdsGame ? layout.game : layout.save) + "/" + tag + "_";
  places.earlier = (tag == "sid" ? layout.save : layout.game) + "/" + tag + "_";
  if (places.earlier.rfind(layout.game + "/", 0) == 0)
    places.earlier = layout.save + places.earlier.substr(layout.game.size());
  return places;
}

// file_find_first/next list what reads find: a file at a name's earlier
// place is listed under its name beside the files at the own place, in
// every save folder layout: "<form> found <name> <exists>".
TEST(SavePlaces, TheListingNamesWhatReadsFindAtEarlierPlaces) {
  std::string code;
  for (const SNameForm& f : MovedForms()) {
    const std::string tag = f.tag, loop = "list_" + tag, end = "listed_" + tag;
    code += Store("global.n", Call("file_find_first", {Named(f, "*.lst"), Num(0)})) + loop + ":\n" + Var("global.n") +
            Str("") + "    cmp.v.v eq\n    bt " + end + "\n" +
            Print({Str(tag + " found"), Var("global.n"), Call("file_exists", {Add(f.prefix, Var("global.n"))})}) +
            Store("global.n", Call("file_find_next")) + "    b " + loop + "\n" + end + ":\n" +
            Drop(Call("file_find_close"));
  }
  const std::vector<uint8_t> game =
      Game("room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n");
  for (const SSaveFolder& s : SaveFolders()) {
    SCOPED_TRACE(s.what);
    CTempFolder folder;
    const SLayout layout(folder, s);
    WriteBytes(layout.game + "/game.ios", game);
    std::vector<std::string> expected;
    for (const SNameForm& f : MovedForms()) {
      const SPlaces places = PlacesOf(layout, s, f.tag);
      WriteBytes(places.earlier + "early.lst", {'e'});
      WriteBytes(places.own + "own.lst", {'o'});
      for (const char* file : {"early.lst", "own.lst"})
        expected.push_back(std::string(f.tag) + " found " + f.tag + "_" + file + " 1");
    }
    const SRunResult run = RunPlaces(folder, s, 1);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> listed;
    std::istringstream lines(GameLines(run.out, {"sid found", "wd found"}));
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << run.out;
  }
}

TEST(SavePlaces, FilesWhereTheEarlierRunnerPutThemAreReadAndStayOneFile) {
  const std::vector<uint8_t> game = Game(EarlierPlacesGame());
  // The files, written once by the runner itself.
  CTempFolder made;
  WriteBytes(made.File("game/game.ios"), game);
  WriteBytes(made.File("game/produce"), {'1'});
  const SRunResult producing = RunPlaces(made, SaveFolders()[2], 2);
  ASSERT_EQ(producing.status, 0) << producing.err;
  const std::string produced = made.File("outside/rel_");
  const std::vector<std::string> files = {"text.ini", "bin.ini",    "buffer.ini", "ini.ini",
                                          "surface.png", "screen.png", "secure.dat", "game.sav"};
  for (const std::string& file : files) ASSERT_TRUE(std::filesystem::exists(produced + file)) << file;
  // Files acted on and deleted: afterwards nothing lies at either place.
  std::vector<std::string> deleted = {"cyc.txt", "cyc.ini",     "cyc.buf",  "both2.ini", "ren_a.txt",
                                      "sub/ren_b.txt", "bothr.ini", "bothr_moved.ini", "fresh.txt", "onto.txt",
                                      "game.sav", "gone.ini"};
  for (const SWriter& w : Writers()) deleted.push_back(w.file);

  for (const SSaveFolder& s : SaveFolders()) {
    SCOPED_TRACE(s.what);
    CTempFolder folder;
    const SLayout layout(folder, s);
    WriteBytes(layout.game + "/game.ios", game);
    // Outside every layout's save area (one of which is the test's folder).
    CTempFolder elsewhere;
    const std::string outside = elsewhere.File("secret/");
    WriteText(outside + "leak.txt", "secret\n");
    WriteText(outside + "dir/x.txt", "secret\n");
    std::string expected;
    std::vector<SPlaces> places;
    for (const SNameForm& f : MovedForms()) {
      const std::string tag = f.tag;
      // The name's own place, and where the earlier mapping put it.
      places.push_back(PlacesOf(layout, s, tag));
      const std::string &own = places.back().own, &earlier = places.back().earlier;
      const bool apart = own != earlier;
      for (const std::string& file : files) CopyFile(produced + file, earlier + file);
      WriteText(earlier + "both.ini", "[s]\nk=earlier\n");
      WriteText(own + "both.ini", "[s]\nk=own\n");
      WriteText(earlier + "gone.ini", "[s]\nk=gone\n");
      WriteText(earlier + "cyc.txt", "old\n");
      WriteText(earlier + "cyc.ini", "[s]\nk=old\n");
      WriteText(earlier + "cyc.buf", "old");
      for (const char* file : {"both2.ini", "bothr.ini"}) {
        WriteText(earlier + file, "[s]\nk=earlier\n");
        WriteText(own + file, "[s]\nk=own\n");
      }
      for (const SWriter& w : Writers()) WriteText(earlier + w.file, "old\n");
      for (const char* file : {"ren_a.txt", "ren_c.txt"}) WriteText(earlier + file, "old\n");
      WriteText(earlier + "sub/keep.txt", "kept\n");  // the folder the earlier runner made
      WriteText(earlier + "onto.txt", "stale\n");
      if (apart) {
        std::filesystem::create_symlink(outside + "leak.txt", earlier + "link.txt");
        std::filesystem::create_directory_symlink(outside + "dir", earlier + "ldir");
      }

      for (const char* file : {"text", "bin", "buffer", "ini"}) {
        const std::string bytes = Bytes(produced + file + ".ini");
        expected += tag + "_" + file + ".ini 1 [s] " + bytes + " " + bytes + " " + file + "\n";
      }
      for (const char* file : {"surface.png", "screen.png"}) {
        const std::string path = produced + file;
        expected += tag + "_" + file + " 1 " + PngWidth(path) + " " + PngWidth(path) + " " + Bytes(path) + " " +
                    Bytes(path) + "\n";
      }
      expected += tag + "_secure.dat 1 secure " + Bytes(produced + "secure.dat") + "\n";
      expected += tag + "_both.ini own\n" + tag + "_gone.ini 1 1 0\n" + tag + "_again again\n";
      expected += tag + "_cyc.txt old 1 new 1 0 -1\n" + tag + "_cyc.ini old 1 new 1 0 none\n" + tag +
                  "_cyc.buf 3 1 5 1 0 1\n" + tag + "_both2.ini own 1 own 1 0 none\n";
      for (const SWriter& w : Writers()) expected += tag + "_" + w.file + " 1 " + w.line + " 1 0 -1\n";
      expected += tag + "_ren 1 0 1 old 1 0\n" + tag + "_ren_nowhere 0 1 0\n" + tag + "_bothr 1 0 1 own 1 0\n" + tag +
                  "_onto 1 0 1 fresh 1 0\n";
      for (const char* file : {"link.txt", "ldir/x.txt"}) expected += tag + "_" + file + " 0 -1 1 new 1 0\n";
    }
    expected += "loaded 7\nloaded 7\n";
    for (const SNameForm& f : MovedForms()) expected += std::string(f.tag) + "_game.sav 1 1 0\n";
    expected += "loaded -5\n";
    const SRunResult run = RunPlaces(folder, s, 4);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(GameLines(run.out, {"sid_", "wd_", "loaded "}), expected) << run.out << run.err;
    for (const SPlaces& p : places) {
      // A write moved the earlier file to the own place; files only read stay where they were.
      EXPECT_NE(ReadText(p.own + "ini.ini").find("again"), std::string::npos) << p.own;
      if (p.own != p.earlier) {
        EXPECT_FALSE(Holds(p.earlier + "ini.ini")) << p.earlier;
        EXPECT_EQ(ReadText(p.earlier + "text.ini"), ReadText(produced + "text.ini")) << p.earlier;
        EXPECT_EQ(ReadText(p.earlier + "both.ini"), "[s]\nk=earlier\n") << p.earlier;
      }
      for (const std::string& file : deleted) {
        EXPECT_FALSE(Holds(p.own + file)) << p.own << file;
        EXPECT_FALSE(Holds(p.earlier + file)) << p.earlier << file;
      }
      EXPECT_EQ(ReadText(p.earlier + "ren_c.txt"), "old\n") << p.earlier;
      EXPECT_EQ(ReadText(p.earlier + "sub/keep.txt"), "kept\n") << p.earlier;
      EXPECT_FALSE(Holds(p.own + "nowhere")) << p.own;
      // The links and what they lead to are as they were.
      if (p.own != p.earlier) {
        EXPECT_TRUE(std::filesystem::is_symlink(p.earlier + "link.txt")) << p.earlier;
        EXPECT_TRUE(std::filesystem::is_symlink(p.earlier + "ldir")) << p.earlier;
      }
    }
    EXPECT_EQ(ReadText(outside + "leak.txt"), "secret\n");
    EXPECT_EQ(ReadText(outside + "dir/x.txt"), "secret\n");
    size_t outsideFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside)) outsideFiles += entry.is_regular_file();
    EXPECT_EQ(outsideFiles, 2u);
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
