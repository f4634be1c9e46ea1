// The vantor program drawing into an offscreen GL ES context (--offscreen),
// and going on without drawing when no context can be made.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kGame =
    "global_init\n  push.s \"hi\"\n  conv.s.v\n  call.i show_debug_message 1\n  popz.v\nend\n";

SRunResult RunOffscreen(const CTempFolder& folder, const std::vector<std::string>& host = {"--offscreen"}) {
  WriteBytes(folder.File("game.ios"), Game(kGame));
  std::vector<std::string> arguments = host;
  for (const char* argument : {"--max-frames", "3", "--no-frame-limit"}) arguments.push_back(argument);
  arguments.push_back(folder.File("game.ios"));
  return RunVantor(folder, arguments);
}

TEST(Offscreen, GameRunsWithDrawing) {
  CTempFolder folder;
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunOffscreen(folder);
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("OpenGL: version string OpenGL ES 2.0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nhi\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("offscreen"), std::string::npos) << run.err;
}

TEST(Offscreen, WithoutAContextSaysSoInOneLineAndRunsWithoutDrawing) {
  CTempFolder folder;
  const SRunResult plain = RunOffscreen(folder, {});
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json", 1);  // EGL finds no driver
  const SRunResult run = RunOffscreen(folder);
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, plain.out);
  // Standard error is the plain run's and one line more.
  const size_t line = run.err.find("vantor: no offscreen GL ES context (");
  ASSERT_NE(line, std::string::npos) << run.err;
  std::string rest = run.err;
  rest.erase(line, run.err.find('\n', line) + 1 - line);
  EXPECT_EQ(rest, plain.err);
}

// A game's texture pages through the program: the PNG page is decoded and
// uploaded when background_prefetch first binds it; a RAW page whose header
// asks for more bytes than the file holds is refused with one line, and the
// game runs on.
TEST(Offscreen, TexturePagesAreDecodedAtTheirFirstBind) {
  CTempFolder folder;
  const std::string prefetch = "  conv.i.v\n  call.i background_prefetch 1\n  call.i show_debug_message 1\n  popz.v\n";
  WriteBytes(folder.File("game.ios"), Game("texture png 8 8 fill 0xFF0000FF\n"
                                           "texture raw 8 8 bytes 10\n"
                                           "background good size 8 8 texture 0\n"
                                           "background cut size 8 8 texture 1\n"
                                           "global_init\n  push.i 0\n" + prefetch + "  push.i 1\n" + prefetch + "end\n"));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, {"--offscreen", "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Texture page: a RAW image of 8 x 8 needs more data than the file holds\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Texture #3 8,8\n0\n0\n"), std::string::npos) << run.out;
}

}  }  // namespace
