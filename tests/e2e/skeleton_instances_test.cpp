// Instances of a skeleton sprite in games run by the vantor program: the
// skeleton animates as the instance's image index moves (its picture moves
// between frames), keyed events reach the instance with event_data, the
// skeleton built-ins answer with bone data and animation names, and point
// tests hit the bounding polygon, not its box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A white 4 x 8 picture on the hip; walk moves the hip 30 pixels right over
// one second (a pixel a frame at room speed 30) and keys "hit" at 0.1 s. The
// box is a triangle on the root, its right angle at the bottom left.
const char* const kAtlas = "rig.png\nsize: 8, 8\nbody\n  xy: 0, 0\n  size: 4, 8\n";
const char* const kRig = R"({"bones": [{"name": "root"}, {"name": "hip", "parent": "root", "length": 3}],
 "slots": [{"name": "body", "bone": "hip", "attachment": "body"}, {"name": "box", "bone": "root", "attachment": "box"}],
 "skins": {"default": {"body": {"body": {"width": 4, "height": 8}},
                       "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [-10, -10, 10, -10, -10, 10]}}}},
 "events": {"hit": {"int": 7}},
 "animations": {"walk": {"bones": {"hip": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 30, "y": 0}]}},
                         "events": [{"time": 0.1, "name": "hit"}]},
                "idle": {}}})";

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

std::string Show(const std::string& label, const std::string& expression) {
  return Drop(Call("show_debug_message", {Str(label)})) +
         Drop(Call("show_debug_message", {Call("string", {expression})}));
}

// The man (instance 100001) stands at (30, 24); the probe asks point tests
// in its create event. The man's create event asks the skeleton built-ins.
std::string SkeletonGame(const CTempFolder& folder) {
  WriteText(folder.File("rig.json"), kRig);
  WriteText(folder.File("rig.atlas"), kAtlas);
  const std::string list = Call("ds_list_create"), map = Call("ds_map_create");
  const std::string create =
      Show("animation", Call("skeleton_animation_get")) +
      Show("frames", Call("skeleton_animation_get_frames", {Str("walk")})) +
      Store("self.list", list) + Drop(Call("skeleton_animation_list", {Num(0), Var("self.list")})) +
      Show("first", Call("ds_list_find_value", {Var("self.list"), Num(0)})) +
      Show("second", Call("ds_list_find_value", {Var("self.list"), Num(1)})) +
      Store("self.bone", map) + Show("got", Call("skeleton_bone_data_get", {Str("hip"), Var("self.bone")})) +
      Show("parent", Call("ds_map_find_value", {Var("self.bone"), Str("parent")})) +
      Show("length", Call("ds_map_find_value", {Var("self.bone"), Str("length")})) +
      Show("bounds", Call("skeleton_get_num_bounds")) +
      Show("slot", Call("skeleton_attachment_get", {Str("body")})) +
      Show("missing", Call("skeleton_animation_get_frames", {Str("run")}));
  const std::string event = Show("event", Call("ds_map_find_value", {Var("self.event_data"), Str("name")})) +
                            Show("integer", Call("ds_map_find_value", {Var("self.event_data"), Str("integer")}));
  const std::string probe = Show("inside", Call("collision_point", {Num(24), Num(30), Num(0), Num(1), Num(1)})) +
                            Show("outside", Call("collision_point", {Num(36), Num(18), Num(0), Num(1), Num(1)})) +
                            Show("away", Call("collision_point", {Num(50), Num(24), Num(0), Num(1), Num(1)})) +
                            Show("plain", Call("skeleton_animation_get"));
  return "speed 30\nwindow 64 48\nsprite rig form extended kind 2 skeleton " + folder.File("rig.json") + " " + folder.File("rig.atlas") +
         " skeleton_page 8 8\n"
         "object man sprite 0\n  event create\n" + create + "  end\n  event other 59\n" + event + "  end\nend\n"
         "object probe\n  event create\n" + probe + "  end\nend\n"
         "room r0 width 64 height 48 speed 30 colour 0\n  instance man 30 24\n  instance probe 0 0\nend\n";
}

// The leftmost white pixel of a row, -1 when none.
int LeftmostWhite(const SImage& image, int y) {
  for (int x = 0; x < image.width; ++x) {
    const uint8_t* p = image.At(x, y);
    if (p[0] > 200 && p[1] > 200 && p[2] > 200) return x;
  }
  return -1;
}

TEST(SkeletonInstances, BuiltInsEventsAndPolygonPoints) {
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(SkeletonGame(folder)), {}, 8);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"animation", "walk", "frames", "30", "first", "walk", "second", "idle", "got", "1",
                               "parent", "root", "length", "3", "bounds", "1", "slot", "body", "missing",
                               "WARNING: Could not find animation \"run\"", "0", "inside", "100001", "outside", "-4",
                               "away", "-4", "plain", "", "event", "hit", "integer", "7"},
                              missing))
      << missing << "\n"
      << run.out;
}

TEST(SkeletonInstances, AnimatedPictureMovesBetweenFrames) {
  std::vector<int> columns;
  for (int frames : {2, 12}) {
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(SkeletonGame(folder)));
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    const SRunResult run = RunVantor(folder, {"--offscreen", "--max-frames", std::to_string(frames),
                                              "--no-frame-limit", "--screenshot", folder.File("shot.png"),
                                              folder.File("game.ios")});
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    ASSERT_EQ(run.status, 0) << run.err;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
    const int left = LeftmostWhite(image, 24);
    ASSERT_GE(left, 0) << "nothing drawn after " << frames << " frames";
    // 4 pixels wide, 8 high round the hip: rows 20..27.
    EXPECT_EQ(LeftmostWhite(image, 19), -1);
    EXPECT_EQ(LeftmostWhite(image, 20), left);
    EXPECT_EQ(LeftmostWhite(image, 27), left);
    EXPECT_EQ(LeftmostWhite(image, 28), -1);
    const uint8_t* past = image.At(left + 4, 24);
    EXPECT_LT(past[0], 100) << "4 wide";
    columns.push_back(left);
  }
  // Ten frames later the hip is ten pixels further right.
  EXPECT_EQ(columns[1] - columns[0], 10);
}

// The box of a skeleton follows its pose: with the bounding triangle on the
// walking hip, a new image_index or a new track frame moves bbox_left and
// the point and rectangle tests along with the hip, without anything else
// marking the box; with the collision tree too, whose candidates come from
// the boxes it holds. A precise rectangle in the box's corner that the
// triangle leaves free meets nothing.
TEST(SkeletonInstances, TheBoxFollowsTheFrame) {
  std::string rig = kRig;
  const std::string onRoot = R"({"name": "box", "bone": "root")";
  rig.replace(rig.find(onRoot), onRoot.size(), R"({"name": "box", "bone": "hip")");
  const std::string point = Call("collision_point", {Num(44), Num(30), Num(0), Num(1), Num(0)});
  const std::string rectangle = Call("collision_rectangle", {Num(42), Num(15), Num(58), Num(20), Num(0), Num(0), Num(0)});
  const std::string create =
      Show("frame 0", Var("self.bbox_left")) + Show("point", point) + Show("rectangle", rectangle) +
      Store("self.image_index", Num(20)) + Show("frame 20", Var("self.bbox_left")) + Show("point", point) +
      Show("rectangle", rectangle) +
      Show("precise corner", Call("collision_rectangle", {Num(56), Num(15), Num(59), Num(17), Num(0), Num(1), Num(0)})) +
      Drop(Call("skeleton_animation_set_frame", {Num(0), Num(25)})) +
      Show("track frame 25", Var("self.bbox_left"));
  for (const char* tree : {"0", "1"}) {
    SCOPED_TRACE(std::string("collision tree ") + tree);
    CTempFolder folder;
    WriteText(folder.File("rig.json"), rig);
    WriteText(folder.File("rig.atlas"), kAtlas);
    const std::string game =
        std::string("option collision_tree ") + tree + "\nspeed 30\nwindow 64 48\nsprite rig form extended kind 2 skeleton " +
        folder.File("rig.json") + " " + folder.File("rig.atlas") + " skeleton_page 8 8\nobject man sprite 0\n  event create\n" +
        create + "  end\nend\nroom r0 width 64 height 48 speed 30 colour 0\n  instance man 30 24\nend\n";
    const SRunResult run = RunGame(folder, Game(game), {}, 1);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out,
                                {"frame 0", "20", "point", "-4", "rectangle", "-4", "frame 20", "40", "point",
                                 "100001", "rectangle", "100001", "precise corner", "-4", "track frame 25", "45"},
                                missing))
        << missing << "\n"
        << run.out;
  }
}

}  }  // namespace
