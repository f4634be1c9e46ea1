// The player photo of the local game service through the vantor binary: a
// PNG in the save area becomes a new sprite of the picture's size and
// pixels, named in the answer (1006); without one, or with a file that is no
// picture, the answer names no sprite.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "code_builders.h"
#include "picture_server.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Print(const std::string& label, const std::vector<std::string>& values = {}) {
  std::string code = Str(label);
  for (const std::string& v : values) code += Str(" ") + "    add.v.v\n" + Call("string", {v}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

// Asks for player p1's photo; the answer prints the sprite, and when there
// is one its size and name, and the draw event draws it at (0, 0).
std::string PhotoGame() {
  const std::string sprite = Var("global.pic");
  const std::string answer =
      Print("answer", {Loaded("id"), Loaded("playerid"), Loaded("spriteid")}) + Loaded("id") +
      "    push.i 1006\n    cmp.i.v eq\n    bf skip\n" + Store("global.pic", Loaded("spriteid")) +
      "    push.v global.pic\n    push.i 0\n    cmp.i.v lt\n    bt skip\n" +
      Print("sprite", {Call("sprite_get_width", {sprite}), Call("sprite_get_height", {sprite}),
                       Call("sprite_get_name", {sprite})}) +
      "  skip:\n";
  const std::string draw = "    push.v global.pic\n    push.i 0\n    cmp.i.v lt\n    bt none\n" +
                           Drop(Call("draw_sprite", {sprite, Num(0), Num(0), Num(0)})) + "  none:\n";
  return "window 32 8\nobject svc\n  event create\n" + Store("global.pic", Num(-1)) +
         Drop(Call("achievement_login")) + Drop(Call("achievement_get_pic", {Str("p1")})) +
         "  end\n  event other 70\n" + answer + "  end\n  event draw\n" + draw +
         "  end\nend\nroom r0 width 32 height 8 colour 0\n  instance svc 0 0\nend\n";
}

TEST(GameServicePhoto, APhotoInTheSaveAreaBecomesASprite) {
  enum EPhoto { kPicture, kNone, kNotAPicture };
  const struct {
    EPhoto photo;
    std::vector<std::string> lines;
  } cases[] = {
      {kPicture, {"Loaded pic ok ", "answer 1006 p1 0", "sprite 12 4 __newsprite0"}},
      {kNone, {"No pic loaded", "answer 1006 p1 -1"}},
      {kNotAPicture, {"Error loading pic gameservice_p1.png", "answer 1006 p1 -1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.back());
    CTempFolder folder;
    std::filesystem::create_directories(folder.File("save"));
    if (c.photo == kPicture) WritePicture(folder.File("save/gameservice_p1.png"));
    if (c.photo == kNotAPicture) WriteBytes(folder.File("save/gameservice_p1.png"), {'n', 'o', 't'});
    WriteBytes(folder.File("game.ios"), Game(PhotoGame()));
    const SRunResult run =
        RunVantor(folder,
                  {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "4", "--no-frame-limit",
                   "--screenshot", folder.File("shot.png"), folder.File("game.ios")},
                  0,
                  {{"VANTOR_GAME_SERVICE", "local"},
                   {"VANTOR_GAME_PLAYER", "p1:Alice"},
                   {"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, c.lines, missing)) << "missing: " << missing << "\n" << run.out << run.err;
    if (c.photo != kPicture) { EXPECT_EQ(run.out.find("sprite "), std::string::npos) << run.out; }
    SImage image;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
    EXPECT_EQ(image.Rgb(2, 2), c.photo == kPicture ? 0xFF0000u : 0u) << "the photo's opaque red half";
    EXPECT_EQ(image.Rgb(9, 2), 0u) << "its transparent half";
  }
}

}  }  // namespace
