// The 3D area through the vantor program: the matrix built-ins printing
// values that tell the conventions apart, the script matrix stack and its
// fatal overflow, the frustum, the light tables, the names each content
// version registers, and blocks and models drawn through projections and
// read back from the screen, with a model saved, loaded and re-coloured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

std::string N(double v) { return Num(v); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string Show(const std::string& value) { return Drop(Call("show_debug_message", {value})); }
std::string Build(double x, double y, double z, double xr, double yr, double zr, double xs, double ys, double zs) {
  return Call("matrix_build", {N(x), N(y), N(z), N(xr), N(yr), N(zr), N(xs), N(ys), N(zs)});
}

TEST(D3D, MatrixBuiltinsStackFrustumAndLightsPrintTheirValues) {
  // z 90 sends (1, 0, 0) to (0, -1, 0) (x is cos 90 in single precision, -4e-8).
  std::string code = Show(Call("matrix_transform_vertex", {Build(0, 0, 0, 0, 0, 90, 1, 1, 1), N(1), N(0), N(0)})) +
         // push(A) over B gives A x B: translate by 5, then scale by 2, so the origin lands on 10.
         Do("matrix_stack_set", {Build(0, 0, 0, 0, 0, 0, 2, 2, 2)}) +
         Do("matrix_stack_push", {Build(5, 0, 0, 0, 0, 0, 1, 1, 1)}) +
         Show(Call("matrix_transform_vertex", {Call("matrix_stack_top"), N(0), N(0), N(0)})) +
         Show(Call("matrix_multiply", {Build(5, 0, 0, 0, 0, 0, 1, 1, 1), Build(0, 0, 0, 0, 0, 0, 2, 2, 2)})) +
         // The identity frustum: a sphere 2 behind the eye with radius 1 misses the near plane.
         Do("matrix_set", {N(0), Call("matrix_build_identity")}) +
         Do("matrix_set", {N(1), Call("matrix_build_identity")}) + Do("frustum_build") +
         Show(Call("frustum_test_sphere", {N(0), N(0), N(-2), N(1)})) +
         Show(Call("frustum_test_sphere", {N(0), N(0), N(0), N(1)})) +
         Show(Call("draw_light_get_ambient")) +
         Do("draw_light_define_direction", {N(0), N(2), N(0), N(0), N(255)}) +
         Show(Call("draw_light_get", {N(0)})) +
         Do("draw_light_define_point", {N(3), N(10), N(20), N(30), N(100), N(0xFF00)}) +
         Do("draw_light_enable", {N(3), N(1)}) + Show(Call("draw_light_get", {N(3)})) +
         Do("matrix_stack_clear");
  for (int i = 0; i < 50; ++i) code += Do("matrix_stack_push");
  code += Show(Str("fifty pushes")) + Do("matrix_stack_push");
  CTempFolder folder;
  const SRunResult run =
      RunOffscreenGame(folder, "major 2\nroom r0\n  creation_code\n" + code + "  end\nend\n");
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"{ { -0.00,-1,0 },  }", "{ { 10,0,0 },  }",
                               "{ { 2,0,0,0,0,2,0,0,0,0,2,0,10,0,0,1 },  }", "0", "1", "4294967295",
                               "{ { 0,0,-1,0,0,1,4278190335 },  }", "{ { 1,1,10,20,30,100,4278255360 },  }",
                               "fifty pushes"},
                              missing))
      << missing << "\n" << run.out << run.err;
  EXPECT_NE(run.err.find("matrix_stack_push() - stack is full"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 1) << "the 51st push is fatal";
}

// A base set by a script outlives a push and pop above it; only a pop at the
// base itself brings back the identity.
TEST(D3D, APopBackToTheBaseKeepsTheBaseMatrix) {
  const std::string origin = Call("matrix_transform_vertex", {Call("matrix_stack_top"), N(1), N(0), N(0)});
  const std::string code = Do("matrix_stack_set", {Build(0, 0, 0, 0, 0, 0, 3, 3, 3)}) + Do("matrix_stack_push") +
                           Do("matrix_stack_pop") + Show(Str("after push and pop")) + Show(origin) +
                           Do("matrix_stack_pop") + Show(Str("after a pop at the base")) + Show(origin);
  CTempFolder folder;
  const SRunResult run = RunOffscreenGame(folder, "major 2\nroom r0\n  creation_code\n" + code + "  end\nend\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"after push and pop", "{ { 3,0,0 },  }", "after a pop at the base", "{ { 1,0,0 },  }"},
                              missing))
      << missing << "\n" << run.out << run.err;
}

// The anisotropy setters refuse a value outside 1..16 with a console line and
// keep the value they had.
TEST(D3D, AnisotropyOutOfRangeIsNamedOnTheConsole) {
  const struct {
    const char* name;
    std::string call;
    bool refused;
  } cases[] = {{"aniso 17", Do("gpu_set_tex_max_aniso", {N(17)}), true},
               {"aniso 0", Do("gpu_set_tex_max_aniso", {N(0)}), true},
               {"aniso_ext stage 0 value 99", Do("gpu_set_tex_max_aniso_ext", {N(0), N(99)}), true},
               {"aniso_ext stage 9 value 0", Do("gpu_set_tex_max_aniso_ext", {N(9), N(0)}), true},
               {"aniso 16", Do("gpu_set_tex_max_aniso", {N(16)}), false}};
  // One game: each call from 4, its name and what it printed. The setters
  // keep their values without the device, which never opens here.
  const std::string line = "gpu_set_tex_max_aniso() - value must be between 1 and 16\n";
  std::vector<STableRow> rows;
  for (size_t i = 0; i < std::size(cases); ++i)
    rows.push_back({cases[i].name, (cases[i].refused ? line : "") + (cases[i].refused ? "4\n" : "16\n")});
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string code;
    for (const size_t i : which)
      code += Show(Str(rows[i].name)) + Do("gpu_set_tex_max_aniso", {N(4)}) + cases[i].call +
              Show(Call("gpu_get_tex_max_aniso"));
    CTempFolder folder;
    return RunGame(folder, Game("major 2\nroom r0\n  creation_code\n" + code + "  end\nend\n"), {}, 2);
  });
}

// Which names a game of each content version finds when it loads: a name it
// lacks ends the load at once, so each such name has a game of its own; the
// names it has share one game a version. Nothing is drawn (the device is
// never asked for).
TEST(D3D, EachContentVersionRegistersItsNames) {
  const struct {
    const char* major;
    const char* name;
    bool found;
  } cases[] = {{"1", "d3d_start", true},      {"2", "d3d_start", false},    {"1", "gpu_push_state", false},
               {"2", "gpu_push_state", true}, {"1", "matrix_get", true},    {"2", "matrix_get", true},
               {"1", "draw_light_get", false}, {"2", "d3d_model_create", false}};
  auto callOf = [](const std::string& name) {
    return Do(name, name == "matrix_get" ? std::vector<std::string>{N(0)} : std::vector<std::string>{});
  };
  auto run = [](const std::string& major, const std::string& code) {
    CTempFolder folder;
    return RunGame(folder, Game("major " + major + "\nroom r0\n  creation_code\n" + code + "  end\nend\n"), {}, 2);
  };
  std::map<std::string, SRunResult> foundRuns;  // the run of the names each version has, by version
  for (const char* major : {"1", "2"}) {
    std::string code;
    for (const auto& c : cases)
      if (c.found && std::string(c.major) == major) code += callOf(c.name);
    foundRuns[major] = run(major, code);
  }
  for (const auto& c : cases) {
    const SRunResult alone = c.found ? SRunResult() : run(c.major, callOf(c.name));
    const SRunResult& game = c.found ? foundRuns[c.major] : alone;
    const bool missing =
        (game.out + game.err).find(std::string("Unable to find function ") + c.name) != std::string::npos;
    EXPECT_EQ(!missing, c.found) << c.major << " " << c.name << "\n" << game.out << game.err;
  }
}

SRunResult RunWithShot(const CTempFolder& folder, const std::string& text) {
  WriteBytes(folder.File("game.ios"), Game(text));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run =
      RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit",
                         "--screenshot", folder.File("shot.png"), folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  return run;
}

TEST(D3D, BlocksAndModelsDrawThroughAnOrthographicProjection) {
  // Create: a model of one block, saved to a file and loaded into a second
  // model; a third of one triangle in an explicit white and one in the draw colour.
  const std::string create =
      Store("global.m", Call("d3d_model_create")) +
      Do("d3d_model_block", {Var("global.m"), N(0), N(0), N(0), N(16), N(16), N(10), N(1), N(1)}) +
      Do("d3d_model_save", {Var("global.m"), Str("models/box.txt")}) +
      Store("global.m2", Call("d3d_model_create")) +
      Show(Call("d3d_model_load", {Var("global.m2"), Str("models/box.txt")})) +
      Show(Call("d3d_model_load", {Var("global.m2"), Str("models/none.txt")})) +
      Store("global.m3", Call("d3d_model_create")) + Do("d3d_model_primitive_begin", {Var("global.m3"), N(4)}) +
      Do("d3d_model_vertex_colour", {Var("global.m3"), N(0), N(0), N(0), N(0xFFFFFF), N(1)}) +
      Do("d3d_model_vertex_colour", {Var("global.m3"), N(12), N(0), N(0), N(0xFFFFFF), N(1)}) +
      Do("d3d_model_vertex_colour", {Var("global.m3"), N(0), N(12), N(0), N(0xFFFFFF), N(1)}) +
      Do("d3d_model_vertex", {Var("global.m3"), N(12), N(0), N(0)}) +
      Do("d3d_model_vertex", {Var("global.m3"), N(12), N(12), N(0)}) +
      Do("d3d_model_vertex", {Var("global.m3"), N(0), N(12), N(0)}) +
      Do("d3d_model_primitive_end", {Var("global.m3")});
  const std::string draw =
      Do("d3d_start") + Do("d3d_set_projection_ortho", {N(0), N(0), N(64), N(64), N(0)}) +
      Do("draw_set_colour", {N(0x0000FF)}) +
      Do("d3d_draw_block", {N(4), N(4), N(0), N(20), N(20), N(10), N(-1), N(1), N(1)}) +
      Do("draw_set_colour", {N(0x00FF00)}) +
      Do("d3d_model_draw", {Var("global.m2"), N(40), N(4), N(0), N(-1)}) +
      // The same model and texture again: its recording, re-coloured to blue.
      Do("draw_set_colour", {N(0xFF0000)}) +
      Do("d3d_model_draw", {Var("global.m2"), N(40), N(40), N(0), N(-1)}) +
      Do("d3d_model_draw", {Var("global.m3"), N(4), N(40), N(0), N(-1)}) + Do("d3d_end");
  const std::string text = "major 1\nwindow 64 64\nobject drawer\n  event create\n" + create +
                           "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 64 height 64 colour 0\n  instance drawer 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunWithShot(folder, text);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"1", "d3d_model_load - unable to find file models/none.txt", "0"}, missing))
      << missing << "\n" << run.out;
  const std::string saved = ReadText(FindFileUnder(folder.File("save"), "box.txt"));
  EXPECT_EQ(saved,
            "100\n1\n10     0.0000     0.0000     0.0000    16.0000    16.0000    10.0000     1.0000     1.0000"
            "     0.0000     0.0000\n");
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error << run.out << run.err;
  const struct {
    int x, y;
    uint32_t rgb;
    const char* what;
  } points[] = {
      // A vertex that takes the draw colour stores it with bit 0 (of red) clear.
      {12, 12, 0xFE0000, "the block in red"},      {3, 3, 0x000000, "outside the block"},
      {21, 21, 0x000000, "past the block's far corner"},
      {48, 12, 0x00FF00, "the loaded model in green"}, {48, 48, 0x0000FF, "drawn again at y 40, re-coloured blue"},
      {38, 48, 0x000000, "left of the second draw"},
      {6, 42, 0xFFFFFF, "the explicit white triangle"}, {14, 50, 0x0000FF, "the draw-colour triangle in blue"},
  };
  for (const auto& p : points) EXPECT_EQ(image.Rgb(p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y;
}

TEST(D3D, APerspectiveBlockShowsItsNearFaceAtTheCentre) {
  const std::string draw =
      Do("d3d_start") +
      Do("d3d_set_projection_ext", {N(0), N(0), N(-100), N(0), N(0), N(0), N(0), N(1), N(0), N(45), N(1), N(1),
                                    N(1000)}) +
      Do("draw_set_colour", {N(0x00FFFF)}) +
      Do("d3d_draw_block", {N(-10), N(-10), N(-10), N(10), N(10), N(10), N(-1), N(1), N(1)}) + Do("d3d_end");
  const std::string text = "major 1\nwindow 64 64\nobject drawer\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 64 height 64 colour 0\n  instance drawer 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunWithShot(folder, text);
  ASSERT_EQ(run.status, 0) << run.err;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
  // The near face spans 20 units at a distance of 90: about 17 of the 64 pixels.
  EXPECT_EQ(image.Rgb(32, 32), 0xFEFF00u);  // red with bit 0 clear: it took the draw colour
  EXPECT_EQ(image.Rgb(26, 26), 0xFEFF00u);
  EXPECT_EQ(image.Rgb(20, 32), 0x000000u);
  EXPECT_EQ(image.Rgb(32, 44), 0x000000u);
}

TEST(D3D, ADirectionalLightLightsTheFaceItFallsOn) {
  // The block's near face looks at the eye (normal -z). A white light
  // travelling +z falls on it; one travelling -z comes from behind and leaves
  // only the ambient grey.
  const struct {
    double dz;
    uint32_t rgb;
  } cases[] = {{1, 0xFFFFFF}, {-1, 0x404040}};
  for (const auto& c : cases) {
    const std::string draw =
        Do("d3d_start") +
        Do("d3d_set_projection_ext", {N(0), N(0), N(-100), N(0), N(0), N(0), N(0), N(1), N(0), N(45), N(1), N(1),
                                      N(1000)}) +
        Do("d3d_set_lighting", {N(1)}) + Do("d3d_light_define_ambient", {N(0x404040)}) +
        Do("d3d_light_define_direction", {N(0), N(0), N(0), N(c.dz), N(0xFFFFFF)}) +
        Do("d3d_light_enable", {N(0), N(1)}) + Do("draw_set_colour", {N(0xFFFFFF)}) +
        Do("d3d_draw_block", {N(-10), N(-10), N(-10), N(10), N(10), N(10), N(-1), N(1), N(1)}) +
        Do("d3d_set_lighting", {N(0)}) + Do("d3d_end");
    const std::string text = "major 1\nwindow 64 64\nobject drawer\n  event draw\n" + draw +
                             "  end\nend\nroom r0 width 64 height 64 colour 0\n  instance drawer 0 0\nend\n";
    CTempFolder folder;
    const SRunResult run = RunWithShot(folder, text);
    ASSERT_EQ(run.status, 0) << run.err;
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
    EXPECT_EQ(image.Rgb(32, 32), c.rgb) << "light travelling z " << c.dz;
    EXPECT_EQ(image.Rgb(4, 4), 0x000000u);
  }
}

}  }  // namespace
