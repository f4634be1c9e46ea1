// Liquid particles through the vantor binary: a block of liquid poured onto a
// physics floor keeps every particle and comes to rest on it while it is
// drawn each frame, in both code shapes; a pour into a cup drawn offscreen
// against a reference picture; without a world the particle calls report it
// and give -1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Number(double d) { return "    push.d " + std::to_string(d) + "\n    conv.d.v\n"; }
// f(args...): the last argument is pushed first.
std::string Call(const std::string& name, const std::vector<double>& args) {
  std::string code;
  for (size_t i = args.size(); i-- > 0;) code += Number(args[i]);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Show() { return "    call.i show_debug_message 1\n    popz.v\n"; }
std::string Drop() { return "    popz.v\n"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A 40 x 40 pixel block of particles of radius 2 pixels (9 x 9 of them),
// turned by 30 degrees, falls from y 100 onto a floor whose top is at y 200.
std::string PourGame(const std::string& shapes) {
  return "format 14\nshapes " + shapes +
         "\n"
         "sprite square size 16 16\n"
         "sprite dot size 4 4\n"
         "object floor sprite 0 physics 1 density 0 restitution 0 shape 1 points -400,-8,400,-8,400,8,-400,8\n"
         "end\n"
         "object pour\n"
         "  event create\n" +
         Call("physics_particle_set_radius", {2}) + Drop() +
         Call("physics_particle_group_begin", {0, 0, 200, 100, 30, 0, 0, 0, 255, 1, 1, 5}) + Drop() +
         Call("physics_particle_group_box", {20, 20}) + Drop() + Call("physics_particle_group_end", {}) + Show() +
         Call("physics_particle_count", {}) + Show() + Call("physics_particle_group_get_angle", {0}) +
         "    call.i round 1\n" + Show() +
         "  end\n"
         "  event end_step\n" +
         Call("physics_particle_count", {}) + Show() + Call("physics_particle_group_get_centre_y", {0}) +
         "    call.i floor 1\n" + Show() +
         "  end\n"
         "  event draw\n" +
         Call("physics_particle_draw", {0, 0, 1, -1}) + Drop() +
         Call("physics_particle_draw_ext", {0, 0, 1, 0, 2, 2, 45, 255, 0.5}) + Drop() +
         "  end\n"
         "end\n"
         "room r0 width 400 height 300 speed 30 physics 1 gravity_x 0 gravity_y 10 scale 0.1\n"
         "  instance floor 200 208\n"
         "  instance pour 0 0\n"
         "end\n";
}

TEST(LiquidParticles, APourKeepsItsParticlesAndRestsOnTheFloor) {
  for (const char* shapes : {"ours", "other"}) {
    SCOPED_TRACE(shapes);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(PourGame(shapes)), {"--offscreen"}, 90);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u + 2u * 90u) << run.out;
    EXPECT_EQ(lines[0], "0");    // the first group slot
    EXPECT_EQ(lines[1], "81");  // 9 x 9: the lattice of 4 pixels inside the edges
    EXPECT_EQ(lines[2], "-30");  // the angle reads back with its sign turned
    int32_t previous = 0;
    for (size_t frame = 0; frame < 90; ++frame) {
      EXPECT_EQ(lines[3 + 2 * frame], "81") << "frame " << frame;
      const int32_t y = std::stoi(lines[4 + 2 * frame]);
      if (frame < 20) {
        EXPECT_GE(y, previous) << "falling at frame " << frame;
      }
      previous = y;
    }
    // At rest on the floor: the block's centre is above the floor's top.
    EXPECT_GT(previous, 170);
    EXPECT_LT(previous, 200);
  }
}

// A cup (floor and two walls, not drawn) in a 64 x 64 room at 0.1 metres a
// pixel: a blue block of liquid and a red round drop of category 2 fall into
// it. Every frame the particles are drawn into a 64 x 64 surface on a dark
// ground through a white 4 x 4 sprite centred on each particle, in their own
// colours; the drop's particles again at half size, turned 45 degrees, in
// yellow (category 2 only); the surface is saved each frame, so the file
// holds the last one.
std::string CupGame(const std::string& shapes) {
  const std::string surface = "    push.v global.s\n";
  auto wall = [](const char* name, const char* points) {
    return std::string("object ") + name + " sprite 0 physics 1 density 0 restitution 0 shape 1 points " + points +
           "\nend\n";
  };
  return "format 14\nshapes " + shapes +
         "\n"
         "texture png 8 8\n"
         "page_entry source 0 0 4 4 target 0 0 4 4 full 4 4 texture 0\n"
         "sprite dot size 4 4 origin 2 2 entries 0\n" +
         wall("floor", "-28,-3,28,-3,28,3,-28,3") + wall("side", "-3,-18,3,-18,3,18,-3,18") +
         "object pour\n"
         "  event create\n" +
         Call("surface_create", {64, 64}) + "    pop.v.v global.s\n" + Call("physics_particle_set_radius", {1.5}) +
         Drop() + Call("physics_particle_group_begin", {0, 0, 22, 14, 0, 0, 0, 0, 0xFF8020, 1, 1, 1}) + Drop() +
         Call("physics_particle_group_box", {10, 8}) + Drop() + Call("physics_particle_group_end", {}) + Drop() +
         Call("physics_particle_group_begin", {0, 0, 44, 8, 0, 0, 0, 0, 0x2020E0, 1, 1, 2}) + Drop() +
         Call("physics_particle_group_circle", {7}) + Drop() + Call("physics_particle_group_end", {}) + Drop() +
         "  end\n"
         "  event end_step\n" +
         surface + "    call.i surface_set_target 1\n" + Drop() + Call("draw_clear_alpha", {0x302010, 1}) + Drop() +
         Call("physics_particle_draw", {0, 0, 0, 0}) + Drop() +
         Call("physics_particle_draw_ext", {0, 2, 0, 0, 0.5, 0.5, 45, 0x00FFFF, 1}) + Drop() +
         Call("surface_reset_target", {}) + Drop() + "    push.s \"pour.png\"\n    conv.s.v\n" + surface +
         "    call.i surface_save 2\n" + Drop() +
         "  end\n"
         "end\n"
         "room r0 width 64 height 64 speed 30 physics 1 gravity_x 0 gravity_y 10 scale 0.1\n"
         "  instance floor 32 58\n"
         "  instance side 6 40\n"
         "  instance side 58 40\n"
         "  instance pour 0 0\n"
         "end\n";
}

TEST(LiquidParticles, APourIntoACupDrawnOffscreen) {
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/liquid_pour.png";
  for (const char* shapes : {"ours", "other"}) {
    SCOPED_TRACE(shapes);
    CTempFolder folder;
    const SRunResult run = RunOffscreenGame(folder, CupGame(shapes), 60);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    const std::string saved = FindFileUnder(folder.File("save"), "pour.png");
    ASSERT_FALSE(saved.empty());
    const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
    if (update && std::string(update) == "1" && std::string(shapes) == "ours")
      std::filesystem::copy_file(saved, reference, std::filesystem::copy_options::overwrite_existing);
    std::string message;
    EXPECT_TRUE(Image_CompareFiles(saved, reference, 2, 4, message)) << message;
  }
}

TEST(LiquidParticles, WithoutAWorldTheCallsReportIt) {
  const std::string text = "format 14\nobject thing\n  event create\n" + Call("physics_particle_get_radius", {}) +
                           Show() + Call("physics_particle_set_flags", {0, 0}) + Drop() +
                           Call("physics_particle_group_end", {}) + Show() +
                           "  end\nend\n"
                           "room r0 width 100 height 100 speed 30\n"
                           "  instance thing 0 0\n"
                           "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(text), {"-headless"}, 2);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), (std::vector<std::string>{"-1", "-1"})) << run.out;
  for (const char* message : {"physics_particle_radius() The current room does not have a physics world",
                              "physics_particle_set_flags() The current room does not have a physics world",
                              "physics_particle_group_end() The current room does not have a physics world"})
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
}

}  }  // namespace
