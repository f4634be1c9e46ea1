// A written game builds lists and maps, prints their text forms, reads them
// back into new containers and round-trips a map through a secure file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "library/library_services.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Runs while the ds built-ins are registered by the area's registration routine.
bool DsRegistered() {
  static bool registered = [] {
    int32_t index = 0;
    if (!Code_Function_Find("ds_list_create", index)) InitDSFunctions();
    return Code_Function_Find("ds_list_create", index) && Code_Function_Find("ds_map_secure_load", index);
  }();
  return registered;
}

// One call: arguments are pushed last first; the result goes to a global or is dropped.
std::string CallCode(const std::string& name, const std::vector<std::string>& args, const std::string& into = "") {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    const std::string& a = *it;
    if (a.front() == '"') code += "  push.s " + a + "\n  conv.s.v\n";
    else if (a.rfind("global.", 0) == 0) code += "  push.v " + a + "\n";
    else code += "  push.d " + a + "\n  conv.d.v\n";
  }
  code += "  call.i " + name + " " + std::to_string(args.size()) + "\n";
  code += into.empty() ? "  popz.v\n" : "  pop.v.v " + into + "\n";
  return code;
}

std::string Print(const std::string& global) { return CallCode("show_debug_message", {global}); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DsGame, ContainersPrintWriteAndReadBack) {
  if (!DsRegistered()) GTEST_SKIP() << "the ds built-ins are not registered in this build";
  std::string code;
  // A list of a real and a string, its text, and the text read into a second list.
  code += CallCode("ds_list_create", {}, "global.l");
  code += CallCode("ds_list_add", {"global.l", "1", "\"two\""});
  code += CallCode("ds_list_write", {"global.l"}, "global.t");
  code += Print("global.t");
  code += CallCode("ds_list_create", {}, "global.l2");
  code += CallCode("ds_list_read", {"global.l2", "global.t"});
  code += CallCode("ds_list_write", {"global.l2"}, "global.t");
  code += Print("global.t");
  // A map with a nested list, written and read back.
  code += CallCode("ds_map_create", {}, "global.m");
  code += CallCode("ds_map_add", {"global.m", "\"name\"", "\"Ann\""});
  code += CallCode("ds_map_add", {"global.m", "\"hp\"", "3"});
  code += CallCode("ds_map_write", {"global.m"}, "global.t");
  code += Print("global.t");
  code += CallCode("ds_map_create", {}, "global.m2");
  code += CallCode("ds_map_read", {"global.m2", "global.t"});
  code += CallCode("ds_map_write", {"global.m2"}, "global.t");
  code += Print("global.t");
  // Through a secure file and back.
  code += CallCode("ds_map_add_list", {"global.m", "\"items\"", "global.l"});
  code += CallCode("ds_map_secure_save", {"global.m", "\"player.dat\""});
  code += CallCode("ds_map_secure_load", {"\"player.dat\""}, "global.m3");
  code += CallCode("ds_map_find_value", {"global.m3", "\"name\""}, "global.t");
  code += Print("global.t");
  code += CallCode("ds_map_find_value", {"global.m3", "\"items\""}, "global.l3");
  code += CallCode("ds_list_find_value", {"global.l3", "1"}, "global.t");
  code += Print("global.t");
  code += CallCode("ds_map_destroy", {"global.m"});
  code += CallCode("ds_exists", {"global.l", "2"}, "global.t");
  code += Print("global.t");

  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("global_init\n" + code + "end\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 7u) << run.out << run.err;
  const std::string list = "2E01000002000000" "00000000000000000000F03F" "0100000003000000" "74776F";
  EXPECT_EQ(lines[0], list);
  EXPECT_EQ(lines[1], list);
  EXPECT_EQ(lines[2].substr(0, 16), "9201000002000000");
  EXPECT_EQ(lines[3], lines[2]);
  EXPECT_EQ(lines[4], "Ann");
  EXPECT_EQ(lines[5], "two");
  EXPECT_EQ(lines[6], "0");  // the list went with the map that owned it
}

}  }  // namespace
