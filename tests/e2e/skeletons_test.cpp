// Skeleton sprites in games run by the vantor program: records whose data
// loads, records whose data is refused with the reader's lines (never a
// crash), and ".json" files with their atlas added by sprite_add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "game_writer_assets.h"
#include "run_vantor.h"
#include "skeleton_files.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kAtlas = kSkeletonAtlas;
const char* const kRig = kSkeletonRig;

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

std::string ShowValue(const std::string& label, const std::string& expression) {
  return Drop(Call("show_debug_message", {Str(label)})) +
         Drop(Call("show_debug_message", {Call("string", {expression})}));
}

// Three records: a good rig, one whose bones are out of order and one whose
// mesh names a vertex past its list. The game runs; the two bad ones print
// the reader's line and the error line each.
TEST(Skeletons, RecordsLoadOrPrintTheirErrors) {
  CTempFolder folder;
  WriteText(folder.File("good.json"), kRig);
  WriteText(folder.File("rig.atlas"), kAtlas);
  WriteText(folder.File("order.json"), R"({"bones": [{"name": "arm", "parent": "root"}, {"name": "root"}]})");
  WriteText(folder.File("mesh.json"), R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
    "skins": {"default": {"s": {"m": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1],
    "vertices": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 7]}}}}})");
  std::string text;
  for (const char* name : {"good", "order", "mesh"})
    text += std::string("sprite ") + name + " form extended kind 2 skeleton " + folder.File(std::string(name) + ".json") +
            " " + folder.File("rig.atlas") + " skeleton_page 8 8\n";
  text += "global_init\n" + ShowValue("exists", Call("sprite_exists", {Num(0)})) + "end\nroom r0\nend\n";
  SRunResult run = RunGame(folder, Game(text));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Spine Error:Parent bone not found: root\nError: Parent bone not found: root\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Spine Error:Mesh triangle index out of range: m\nError: Mesh triangle index out of range: m\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Parent bone not found: hip"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("exists\n1\n"), std::string::npos) << run.out;
}

// sprite_add of sprites/hero.json reads sprites/hero.atlas and the page
// rig.png by its name alone (from the bundle); a missing atlas or an
// unreadable JSON file adds nothing (-1), the latter with both lines.
TEST(Skeletons, AddedFromJsonFiles) {
  CTempFolder folder;
  WriteText(folder.File("sprites/hero.json"), kRig);
  WriteText(folder.File("sprites/hero.atlas"), kAtlas);
  WriteText(folder.File("lone.json"), kRig);
  WriteText(folder.File("broken.json"), R"({"bones": [{"name": )");
  WriteText(folder.File("broken.atlas"), kAtlas);
  SGameTexture page;
  page.width = page.height = 8;
  WriteBytes(folder.File("rig.png"), gamewriter::TexturePageImage(page));
  std::string text = "global_init\n";
  for (const char* file : {"sprites/hero.json", "lone.json", "broken.json"})
    text += ShowValue(std::string("add ") + file,
                      Call("sprite_add", {Str(file), Num(1), Num(0), Num(0), Num(0), Num(0)}));
  text += "end\nroom r0\nend\n";
  SRunResult run = RunGame(folder, Game(text));
  EXPECT_EQ(run.status, 0) << run.err;
  // Each label is printed before its call runs, the answer after.
  EXPECT_NE(run.out.find("add sprites/hero.json\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("First region name: body, x: 0, y: 0\nFirst page name: rig.png, size: 8, 8\n"
                         "Default skin name: default\n0\nadd lone.json\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("-1\nadd broken.json\n"), std::string::npos) << run.out;
  const size_t broken = run.out.find("Spine Error:Invalid JSON");
  ASSERT_NE(broken, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Error: Invalid JSON", broken), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("-1\n", broken), std::string::npos) << run.out;
}

}  }  // namespace
