// The file area's built-ins from game code through the vantor binary: text
// files, INI, JSON, CSV and names, in both code layouts; what they write
// lands in the save area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"

namespace {

std::string Str(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
std::string Num(int v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
std::string Var(const std::string& name) { return "    push.v " + name + "\n"; }
std::string Call(const std::string& name, const std::vector<std::string>& args = {}) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Store(const std::string& name, const std::string& value) { return value + "    pop.v.v " + name + "\n"; }
std::string Drop(const std::string& value) { return value + "    popz.v\n"; }
std::string Print(const std::vector<std::string>& values) {
  std::string code = Call("string", {values[0]});
  for (size_t i = 1; i < values.size(); ++i) code += Str("|") + "    add.v.v\n" + Call("string", {values[i]}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

TEST(FilesEndToEnd, GameCodeWritesAndReadsItsFiles) {
  std::string code;
  code += Store("global.f", Call("file_text_open_write", {Str("notes/a.csv")}));
  code += Drop(Call("file_text_write_string", {Var("global.f"), Str("h,\\\"b,c\\\"")}));
  code += Drop(Call("file_text_writeln", {Var("global.f")}));
  code += Drop(Call("file_text_write_real", {Var("global.f"), Num(5)}));
  code += Drop(Call("file_text_writeln", {Var("global.f")}));
  code += Drop(Call("file_text_close", {Var("global.f")}));
  code += Store("global.f", Call("file_text_open_read", {Str("notes/a.csv")}));
  code += Print({Str("text"), Call("file_text_read_string", {Var("global.f")}),
                 Call("file_text_eoln", {Var("global.f")}), Call("file_text_readln", {Var("global.f")}),
                 Call("file_text_read_real", {Var("global.f")}), Call("file_text_eof", {Var("global.f")})});
  code += Drop(Call("file_text_close", {Var("global.f")}));
  code += Store("global.g", Call("load_csv", {Str("notes/a.csv")}));
  code += Print({Str("csv"), Call("ds_grid_width", {Var("global.g")}), Call("ds_grid_get", {Var("global.g"), Num(1), Num(0)}),
                 Call("ds_grid_get", {Var("global.g"), Num(0), Num(1)})});
  code += Drop(Call("ini_open", {Str("prefs.ini")}));
  code += Drop(Call("ini_write_real", {Str("audio"), Str("volume"), Num(1)}));
  code += Print({Str("ini"), Call("ini_read_real", {Str("audio"), Str("volume"), Num(0)}), Call("ini_close")});
  code += Store("global.m", Call("json_decode", {Str("{\\\"k\\\": [1, \\\"two\\\"]}")}));
  code += Print({Str("json"), Call("json_encode", {Var("global.m")}), Call("json_decode", {Str("a\\\"b")})});
  code += Print({Str("names"), Call("file_exists", {Str("prefs.ini")}), Call("file_exists", {Str("../prefs.ini")}),
                 Call("filename_ext", {Str("a/b.tar.gz")}), Call("file_find_first", {Str("notes/*.csv"), Num(0)}),
                 Call("file_find_next")});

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

}  // namespace
