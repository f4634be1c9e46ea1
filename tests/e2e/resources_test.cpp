// Resource built-ins called from game code at every format level: asset
// lookups, queries, a parent change and script_execute.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show() { return "  call.i show_debug_message 1\n  popz.v\n"; }
std::string Text(const char* text) { return std::string("  push.s \"") + text + "\"\n  conv.s.v\n"; }
std::string Number(int n) { return "  push.d " + std::to_string(n) + "\n  conv.d.v\n"; }

const char* const kAssets =
    "sprite spr_player size 32 32 frames 2\n"
    "path pth_square closed 1\n"
    "  point 0 0\n  point 100 0\n  point 100 100\n  point 0 100\n"
    "end\n"
    "object obj_base\nend\n"
    "object obj_child parent obj_base\nend\n"
    "object obj_grandchild parent obj_child\nend\n"
    "script twice\n  push.v self.argument0\n  push.d 2\n  mul.d.v\n  ret.v\nend\n";

TEST(Resources, BuiltinsAnswerAtEveryFormatLevel) {
  const std::string code = Text("spr_player") + "  call.i asset_get_index 1\n" + Show() +  //
                           Text("pth_square") + "  call.i asset_get_type 1\n" + Show() +   //
                           Number(0) + "  call.i sprite_get_width 1\n" + Show() +          //
                           Number(0) + Number(2) + "  call.i object_set_parent 2\n  popz.v\n" +
                           Number(2) + "  call.i object_get_parent 1\n" + Show() +  //
                           Number(0) + "  call.i path_get_number 1\n" + Show() +    //
                           Number(21) + Number(0) + "  call.i script_execute 2\n" + Show();
  for (const char* level : {"format 17\nmajor 2\n", "format 17\nmajor 1\n", "format 14\n", "format 10\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) + kAssets + "global_init\n" + code + "end\n"));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    EXPECT_EQ(run.out, "0\n5\n32\n0\n4\n42\n") << level << run.err;
  }
}

// Constants by name from game code: built-in ones, the platform's, a name
// that differs only in case (identifiers compare exactly), none, and a
// built-in shadowed by the game's option constant of that name (value 0).
TEST(Resources, ConstantsByNameAtEveryFormatLevel) {
  std::string code;
  for (const char* name : {"c_red", "ev_user7", "buffer_seek_end", "os_amazon", "device_tablet", "C_RED",
                           "no_such_name", "c_white"})
    code += Text(name) + "  call.i asset_get_index 1\n" + Show();
  for (const char* level : {"format 17\nmajor 2\n", "format 14\n", "format 10\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) + "constant c_white 7\nglobal_init\n" + code + "end\n"));
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    EXPECT_EQ(run.out, "255\n17\n2\n19\n2\n-1\n-1\n0\n") << level << run.err;
  }
}

}  }  // namespace
