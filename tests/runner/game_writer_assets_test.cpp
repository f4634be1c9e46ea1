/*
 * Checks the text parser for sprites, backgrounds and paths on its own: the text goes into an
 * SGameDescription and no file bytes are built. One test reads the parsed fields back, the other
 * feeds in faulty lines and looks for the expected message.
 */
#include <gtest/gtest.h>

#include <string>

#include "game_file_support.h"

namespace { namespace VANTOR_UNITY_ID {

TEST(GameWriterAssets, SpritesAndPathsParse) {
  SGameDescription game;
  std::string error;
  ASSERT_TRUE(GameWriter_Parse("sprite s size 8 4 origin 2 1 bbox 1 0 6 3 frames 2 precise 1 masks 2\n"
                               "path p smooth 1 closed 1 precision 3\n"
                               "  point 1 2\n"
                               "  point 3.5 -4 25\n"
                               "end\n",
                               game, error))
      << error;
  ASSERT_EQ(game.sprites.size(), 1u);
  const SGameSprite& s = game.sprites[0];
  EXPECT_EQ(s.width, 8);
  EXPECT_EQ(s.yOrigin, 1);
  // Records that the text named a box. Its third number, 6, is the right edge.
  EXPECT_TRUE(s.bboxGiven);
  EXPECT_EQ(s.right, 6);
  EXPECT_EQ(s.masks, 2);
  ASSERT_EQ(game.paths.size(), 1u);
  const SGamePath& p = game.paths[0];
  // The smooth setting is stored as the path's kind.
  EXPECT_EQ(p.kind, 1);
  EXPECT_TRUE(p.closed);
  EXPECT_EQ(p.precision, 3);
  ASSERT_EQ(p.points.size(), 2u);
  // The first point leaves out its speed and gets 100; the second gives 25 as its third number.
  EXPECT_EQ(p.points[0].speed, 100);
  EXPECT_EQ(p.points[1].x, 3.5f);
  EXPECT_EQ(p.points[1].speed, 25);
}

TEST(GameWriterAssets, MistakesAreReportedWithTheirLine) {
  struct SCase {
    const char* text;
    const char* error;
  } cases[] = {
      {"sprite\n", "line 1: sprite takes a name"},
      {"sprite s size 8\n", "line 1: sprite: size takes 2 value(s)"},
      {"sprite s colour 3\n", "line 1: sprite: unknown setting colour"},
      {"sprite s frames x\n", "line 1: sprite frames: not an integer: x"},
      {"sprite s form odd\n", "line 1: sprite form is classic or extended"},
      {"background\n", "line 1: background takes a name"},
      {"background b tile 16\n", "line 1: background: tile takes 2 value(s)"},
      {"background b colour 3\n", "line 1: background: unknown setting colour"},
      {"background b tiles 2 ids 1 x\n", "line 1: background ids: not an integer: x"},
      {"path p\n  point 1\nend\n", "line 2: a path holds lines \"point X Y [SPEED]\" and its end"},
      {"path p closed\nend\n", "line 1: path: closed takes 1 value(s)"},
      {"path p\n  point 1 2\n", "path p has no end"},
  };
  for (const SCase& c : cases) {
    // A new description and error string for each case, so that a message left by the previous one
    // cannot satisfy the check.
    SGameDescription game;
    std::string error;
    EXPECT_FALSE(GameWriter_Parse(c.text, game, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

}  }  // namespace
