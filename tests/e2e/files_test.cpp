// The file area's built-ins from game code through the vantor binary: text
// files, INI, JSON, CSV and names, in both code layouts; what they write
// lands in the save area.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "test_python.h"

namespace { namespace VANTOR_UNITY_ID {

// Converts and appends the values strictly from first to last, so calls that move a file position
// run in the order they are listed. The list must hold at least one value, since the first is
// taken without a check. Two values a and b print as a|b.
std::string Print(const std::vector<std::string>& values) {
  std::string code = Call("string", {values[0]});
  for (size_t i = 1; i < values.size(); ++i) code += Str("|") + "    add.v.v\n" + Call("string", {values[i]}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

TEST(FilesEndToEnd, GameCodeWritesAndReadsItsFiles) {
  std::string code;
  code += Store("global.f", Call("file_text_open_write", {Str("notes/a.csv")}));
  // The doubled escaping leaves a backslash and a quote in the game text, which the game's string
  // turns into a plain quote. The file's first line is h,"b,c" with the quotes in it.
  code += Drop(Call("file_text_write_string", {Var("global.f"), Str("h,\\\"b,c\\\"")}));
  code += Drop(Call("file_text_writeln", {Var("global.f")}));
  code += Drop(Call("file_text_write_real", {Var("global.f"), Num(5)}));
  code += Drop(Call("file_text_writeln", {Var("global.f")}));
  code += Drop(Call("file_text_close", {Var("global.f")}));
  code += Store("global.f", Call("file_text_open_read", {Str("notes/a.csv")}));
  // Each call starts where the last one stopped. The string read halts before the line end, so
  // eoln gives 1; readln then returns that line end, the real read gives 5, and eof is still 0
  // because the second line's end has not been consumed.
  code += Print({Str("text"), Call("file_text_read_string", {Var("global.f")}),
                 Call("file_text_eoln", {Var("global.f")}), Call("file_text_readln", {Var("global.f")}),
                 Call("file_text_read_real", {Var("global.f")}), Call("file_text_eof", {Var("global.f")})});
  code += Drop(Call("file_text_close", {Var("global.f")}));
  code += Store("global.g", Call("load_csv", {Str("notes/a.csv")}));
  // Cells are addressed by column, then row. The quoted comma does not split, so the grid is 2
  // wide and cell (1, 0) is b,c. Cell (0, 1) is "5 " with the blank that file_text_write_real puts
  // before the number's line end.
  code += Print({Str("csv"), Call("ds_grid_width", {Var("global.g")}), Call("ds_grid_get", {Var("global.g"), Num(1), Num(0)}),
                 Call("ds_grid_get", {Var("global.g"), Num(0), Num(1)})});
  code += Drop(Call("ini_open", {Str("prefs.ini")}));
  code += Drop(Call("ini_write_real", {Str("audio"), Str("volume"), Num(1)}));
  // The default of 0 differs from the stored 1, so the read proves the write. The close comes last
  // because it returns the whole INI text, which is printed as the third value.
  code += Print({Str("ini"), Call("ini_read_real", {Str("audio"), Str("volume"), Num(0)}), Call("ini_close")});
  code += Store("global.m", Call("json_decode", {Str("{\\\"k\\\": [1, \\\"two\\\"]}")}));
  code += Print({Str("json"), Call("json_encode", {Var("global.m")}), Call("json_decode", {Str("a\\\"b")})});
  // Relies on the files written above. A path climbing out with .. counts as missing, the
  // extension runs from the last dot (.gz), and the search gives a.csv without its folder, then an
  // empty string as nothing else matches.
  code += Print({Str("names"), Call("file_exists", {Str("prefs.ini")}), Call("file_exists", {Str("../prefs.ini")}),
                 Call("filename_ext", {Str("a/b.tar.gz")}), Call("file_find_first", {Str("notes/*.csv"), Num(0)}),
                 Call("file_find_next")});

  // The same code text is built for both formats, each in a fresh folder, so files left by the
  // first run cannot satisfy the second.
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\nglobal_init\n" + code + "end\n"));
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const char* line : {"text|h,\"b,c\"|1|\r\n|5|0", "csv|2|b,c|5 ",
                             "ini|1|[audio]\r\nvolume=\"1.000000\"\r\n",
                             "json|{ \"k\": [ 1.000000, \"two\" ] }|-1", "names|1|0|.gz|a.csv|"})
      EXPECT_NE(run.out.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << run.out;
    EXPECT_EQ(ReadText(folder.File("save/notes/a.csv")), "h,\"b,c\"\r\n5 \r\n");
    EXPECT_EQ(ReadText(folder.File("save/prefs.ini")), "[audio]\r\nvolume=\"1.000000\"\r\n");
  }
}

// Links placed in the save area beforehand: one to a file outside, one to a
// folder outside, one deeper that climbs out, one to nothing (outside) and
// one to a file inside. Every file built-in treats the links out as missing
// files; nothing outside is read, written, listed or removed. The link
// inside keeps working.
TEST(FilesEndToEnd, LinksInTheSaveAreaNeverLeadOutside) {
  namespace fs = std::filesystem;
  CTempFolder folder;
  const std::string outside = folder.File("outside"), save = folder.File("save");
  fs::create_directories(outside);
  fs::create_directories(save + "/sub");
  fs::create_directories(save + "/dest");
  // Shaped as an INI file so that one file serves the text, CSV, buffer and INI attempts: if the
  // link were followed, the INI read would give SECRET instead of its default.
  const std::string secret = "[s]\r\nk=SECRET\r\n";
  WriteBytes(outside + "/secret.txt", std::vector<uint8_t>(secret.begin(), secret.end()));
  WriteBytes(outside + "/victim.txt", {'K', 'E', 'E', 'P'});
  WriteBytes(save + "/inner.txt", {'I', 'N', 'N', 'E', 'R'});
  WriteBytes(save + "/mine.txt", {'M', 'I', 'N', 'E'});
  fs::create_symlink(outside + "/secret.txt", save + "/out_file");
  fs::create_directory_symlink(outside, save + "/out_dir");
  // A relative link is resolved from the folder it lies in, so from save/sub two steps up reach
  // the temporary folder and then outside.
  fs::create_directory_symlink("../../outside", save + "/sub/up");
  fs::create_symlink(outside + "/new.txt", save + "/dangling");
  fs::create_symlink("inner.txt", save + "/in_link");
  // Stands in the way of the archive's sub/planted.txt: unpacking into dest would write through
  // this link into the outside folder.
  fs::create_directory_symlink(outside, save + "/dest/sub");
  const std::string zip = save + "/pack.zip";
  const std::string command = std::string(TestPython()) + " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                              "z.writestr('ok.txt', 'ok'); z.writestr('sub/planted.txt', 'x'); z.close()\" " + zip;
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::string code;
  code += Store("global.b", Call("buffer_create", {Num(4), Num(1), Num(1)}));  // grow, 1-byte alignment
  // A refused load leaves the buffer's first byte at 0, which the peek below prints. Had the file
  // been loaded, that byte would be the opening bracket, 91.
  code += Drop(Call("buffer_load_ext", {Var("global.b"), Str("sub/up/secret.txt"), Num(0)}));
  code += Print({Str("exists"), Call("file_exists", {Str("out_file")}), Call("file_exists", {Str("out_dir/secret.txt")}),
                 Call("file_exists", {Str("sub/up/secret.txt")}), Call("file_exists", {Str("dangling")}),
                 Call("directory_exists", {Str("out_dir")}), Call("file_exists", {Str("in_link")})});
  code += Print({Str("read"), Call("file_text_open_read", {Str("out_file")}),
                 Call("file_text_open_read", {Str("out_dir/secret.txt")}), Call("file_bin_open", {Str("out_file"), Num(0)}),
                 Call("buffer_peek", {Var("global.b"), Num(0), Num(1)}), Call("load_csv", {Str("out_file")})});
  // Opening a link that leads out gives an INI without entries rather than an error, so the read
  // falls back to "none".
  code += Drop(Call("ini_open", {Str("out_file")}));
  code += Print({Str("ini"), Call("ini_read_string", {Str("s"), Str("k"), Str("none")})});
  code += Drop(Call("ini_close"));
  // These calls print nothing; a w.ini written through the link would show up in the listing of
  // the outside folder at the end.
  code += Drop(Call("ini_open", {Str("out_dir/w.ini")}));
  code += Drop(Call("ini_write_string", {Str("a"), Str("b"), Str("c")}));
  code += Drop(Call("ini_close"));
  // Covers creating, appending, opening for update and copying in both directions. The refused
  // opens and copies give -1, while directory_create gives 0.
  code += Print({Str("write"), Call("file_text_open_write", {Str("out_dir/new.txt")}),
                 Call("file_text_open_write", {Str("dangling")}),
                 Call("file_text_open_append", {Str("out_dir/victim.txt")}),
                 Call("file_bin_open", {Str("sub/up/victim.txt"), Num(1)}),
                 Call("file_copy", {Str("out_file"), Str("copy.txt")}),
                 Call("file_copy", {Str("mine.txt"), Str("out_dir/copied.txt")}),
                 Call("directory_create", {Str("out_dir/made")})});
  code += Drop(Call("buffer_save", {Var("global.b"), Str("out_dir/b.bin")}));
  code += Drop(Call("buffer_save", {Var("global.b"), Str("dangling")}));
  code += Drop(Call("file_open_write", {Str("out_dir/legacy.txt")}));
  code += Drop(Call("file_close"));
  code += Print({Str("remove"), Call("file_delete", {Str("out_dir/victim.txt")}),
                 Call("file_delete", {Str("sub/up/victim.txt")}),
                 Call("file_rename", {Str("out_dir/victim.txt"), Str("moved.txt")}),
                 Call("file_rename", {Str("mine.txt"), Str("out_dir/planted.txt")})});
  // Even out_*, which matches the links' own names, must find nothing. The last pattern fits both
  // in_link and inner.txt, and in_link is expected first.
  code += Print({Str("find"), Call("file_find_first", {Str("*secret*"), Num(0)}),
                 Call("file_find_first", {Str("out_dir/*"), Num(0)}),
                 Call("file_find_first", {Str("*/secret.txt"), Num(0)}),
                 Call("file_find_first", {Str("sub/up/*"), Num(0)}), Call("file_find_first", {Str("out_*"), Num(0)}),
                 Call("file_find_first", {Str("in*"), Num(0)})});
  // The expected 2 equals the number of entries in the archive, although planted.txt must not turn
  // up outside; dest/ok.txt is checked on disk below.
  code += Print({Str("unzip"), Call("zip_unzip", {Str("pack.zip"), Str("dest")})});
  code += Store("global.f", Call("file_text_open_read", {Str("in_link")}));
  code += Print({Str("inside"), Call("file_text_read_string", {Var("global.f")})});
  code += Drop(Call("file_text_close", {Var("global.f")}));

  // The game's own folder (the bundle) holds nothing but the game.
  WriteBytes(folder.File("game/game.ios"), Game("global_init\n" + code + "end\n"));
  SRunResult run =
      RunVantor(folder, {"--save-dir", save, "--max-frames", "2", "--no-frame-limit", folder.File("game/game.ios")});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"exists|0|0|0|0|0|1", "read|-1|-1|-1|0|-1", "ini|none",
                               "write|-1|-1|-1|-1|-1|-1|0", "remove|0|0|0|0", "find||||||in_link", "unzip|2",
                               "inside|INNER"},
                              missing))
      << missing << " in\n" << run.out;
  // Collects names at every depth, so one comparison catches whatever an earlier step might have
  // created there, such as new.txt, b.bin, made or planted.txt, as well as a victim.txt that was
  // deleted or moved away.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"secret.txt", "victim.txt"}));
  EXPECT_EQ(ReadText(outside + "/secret.txt"), secret);
  EXPECT_EQ(ReadText(outside + "/victim.txt"), "KEEP");
  EXPECT_EQ(ReadText(save + "/mine.txt"), "MINE");
  EXPECT_EQ(ReadText(save + "/dest/ok.txt"), "ok");
  // A copy or move from outside into the save area would leave its result here, and a copy would
  // not change the outside listing at all.
  EXPECT_FALSE(fs::exists(save + "/copy.txt"));
  EXPECT_FALSE(fs::exists(save + "/moved.txt"));
}

}  }  // namespace
