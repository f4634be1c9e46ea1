// Games that make many things in one go, through the vantor binary: tens of
// thousands of lists (ids handed out again lowest first after destroys, also
// to the lists json_decode makes), and as many new variable names set by
// name on the global object and on an instance, all read back.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr int kMany = 20000;

// A counted loop over the variable (from 0 below count) around the body.
std::string Loop(const std::string& counter, int count, const std::string& body) {
  static int loops = 0;
  const std::string label = "loop" + std::to_string(++loops);
  return "    push.i 0\n    pop.v.i " + counter + "\n" + label + "_loop:\n    push.v " + counter + "\n    push.i " +
         std::to_string(count) + "\n    cmp.i.v lt\n    bf " + label + "_done\n" + body + "    push.v " + counter +
         "\n    push.i 1\n    add.i.v\n    pop.v.v " + counter + "\n    b " + label + "_loop\n" + label +
         "_done:\n";
}
std::string Str(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
std::string Num(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
std::string Call(const std::string& name, const std::string& args, int count) {
  return args + "    call.i " + name + " " + std::to_string(count) + "\n";
}
std::string Print(const std::string& value) { return value + "    call.i show_debug_message 1\n    popz.v\n"; }
// prefix + string(counter)
std::string Name(const std::string& prefix, const std::string& counter) {
  return Str(prefix) + "    push.v " + counter + "\n    call.i string 1\n    add.v.v\n";
}

TEST(ManyItems, IdsAndNamesStayRightAtScale) {
  std::string init;
  init += Loop("global.i", kMany, "    call.i ds_list_create 0\n    popz.v\n");
  for (int id : {7, 12345, 3}) init += Call("ds_list_destroy", Num(id), 1) + "    popz.v\n";
  for (int k = 0; k < 4; ++k) init += Print(Call("ds_list_create", "", 0));
  init += Call("json_decode", Str("[[],[],[[]]]"), 1) + "    pop.v.v global.m\n";
  init += Print(Call("ds_list_create", "", 0));
  init += Loop("global.i", kMany,
               "    push.v global.i\n" + Name("g", "global.i") + "    call.i variable_global_set 2\n    popz.v\n");
  init += Print(Call("variable_global_get", Str("g19999"), 1));
  init += Print(Call("variable_global_get", Str("g0"), 1));

  std::string create = Loop("self.i", kMany,
                            "    push.v self.i\n" + Name("n", "self.i") +
                                "    push.v self.id\n    call.i variable_instance_set 3\n    popz.v\n");
  create += Print(Call("array_length_1d", Call("variable_instance_get_names", "    push.v self.id\n", 1), 1));
  create += Print(Call("variable_instance_get", Str("n12345") + "    push.v self.id\n", 2));

  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("global_init\n" + init + "end\nobject holder\n  event create\n" + create +
                                        "  end\nend\nroom r\n  instance holder 0 0\nend\n"),
                           {}, 1);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"3", "7", "12345", std::to_string(kMany), std::to_string(kMany + 6),
                               std::to_string(kMany - 1), "0", std::to_string(kMany + 1), "12345"},
                              missing))
      << missing << " in\n" << run.out;
}

}  }  // namespace
