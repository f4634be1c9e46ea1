#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "process_temp.h"
#include "rendering/bitmap.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/png_writer.h"
#include "rendering/texture_page.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"
#include "vector_writer.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

class SpriteTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Sprite_Free();
    FreeGameData();
  }
  // Loads a written game; the result of the main pass.
  static bool Load(const std::vector<uint8_t>& file) { return LoadWrittenGame(file, s_Report); }
  static inline std::string s_Report;
};

TEST_F(SpriteTest, ClassicRecordsGiveSizeOriginBoxFramesAndNames) {
  for (const char* major : {"major 1\n", "major 2\n"}) {
    ASSERT_TRUE(Load(WriteGame(std::string(major) +
                               "sprite spr_player size 32 24 origin 16 12 bbox 2 3 29 20 frames 3 precise 1\n"
                               "sprite spr_wall size 10 10 frames 1 transparent 0 bbox_mode 1\n")))
        << s_Report;
    ASSERT_EQ(Sprite_Count(), 2) << major;
    const CSprite* player = Sprite_Get(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_width, 32);
    EXPECT_EQ(player->m_height, 24);
    EXPECT_EQ(player->m_xOrigin, 16);
    EXPECT_EQ(player->m_yOrigin, 12);
    EXPECT_EQ(player->m_bbox.left, 2);
    EXPECT_EQ(player->m_bbox.top, 3);
    EXPECT_EQ(player->m_bbox.right, 29);
    EXPECT_EQ(player->m_bbox.bottom, 20);
    EXPECT_EQ(player->m_frameCount, 3);
    EXPECT_EQ(player->m_precise, 1);
    EXPECT_EQ(player->m_kind, CSprite::kBitmap);
    EXPECT_EQ(player->m_index, 0);
    EXPECT_STREQ(player->m_name, "spr_player");
    // ceil(sqrt(16² + 12²)) = 20 from every corner.
    EXPECT_EQ(player->m_cullRadius, 20);
    const CSprite* wall = Sprite_Get(1);
    EXPECT_EQ(wall->m_transparent, 0);
    EXPECT_EQ(wall->m_precise, 0);
    EXPECT_EQ(wall->m_bboxMode, 1);
    EXPECT_EQ(wall->m_bbox.right, 9);
    // Width 10, height 10, origin (0, 0): ceil(sqrt(200)) = 15.
    EXPECT_EQ(wall->m_cullRadius, 15);

    EXPECT_EQ(Sprite_Find("spr_wall"), 1);
    EXPECT_EQ(Sprite_Find("spr_player"), 0);
    EXPECT_EQ(Sprite_Find("spr_Wall"), -1);
    EXPECT_STREQ(Sprite_GetName(1), "spr_wall");
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_TRUE(Sprite_Exists(1));
    for (int32_t index : {-1, 2, 1 << 30}) {
      EXPECT_FALSE(Sprite_Exists(index));
      EXPECT_EQ(Sprite_Get(index), nullptr);
    }
  }
}

TEST_F(SpriteTest, MaskCountDecidesSeparateMasks) {
  struct SCase {
    const char* sprite;
    int32_t masks;
    bool separate;
    uint32_t maskAt;
  } cases[] = {
      {"sprite a size 9 4 frames 3 masks 3\n", 3, true, 0x4C},
      {"sprite a size 9 4 frames 3 masks 1\n", 1, false, 0x4C},
      {"sprite a size 9 4 frames 3 form extended\n", 0, true, 0},
      {"sprite a size 9 4 frames 2 masks 2 form extended\n", 2, true, 0x5C},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file = WriteGame(c.sprite);
    ASSERT_TRUE(Load(file)) << c.sprite << s_Report;
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_fileMaskCount, c.masks) << c.sprite;
    EXPECT_EQ(bool(sprite->m_separateMasks), c.separate) << c.sprite;
    EXPECT_EQ(sprite->m_fileMasks != nullptr, c.masks > 0) << c.sprite;
    if (c.masks > 0) {
      // The masks follow the mask count; a mask 9 pixels wide takes two bytes a row.
      EXPECT_EQ(sprite->m_fileMasks, GameFile.base + ChunkRecord(file, "SPRT", 0) + c.maskAt) << c.sprite;
      EXPECT_EQ(sprite->m_fileMasks[0], 0xFF) << c.sprite;
      EXPECT_EQ(sprite->m_fileMasks[1], 0x80) << c.sprite;
    }
  }
}

TEST_F(SpriteTest, ExtendedRecordsByKind) {
  ASSERT_TRUE(Load(WriteGame("sprite bitmap size 8 8 frames 4 form extended playback 12.5 1\n"
                             "sprite skeleton size 50 60 origin 3 4 form extended kind 2\n"
                             "sprite vector size 20 20 frames 2 form extended kind 1\n"
                             "sprite odd size 40 30 frames 2 form extended kind 5\n")))
      << s_Report;
  const CSprite* bitmap = Sprite_Get(0);
  EXPECT_EQ(bitmap->m_kind, CSprite::kBitmap);
  EXPECT_EQ(bitmap->m_frameCount, 4);
  EXPECT_FLOAT_EQ(bitmap->m_playbackSpeed, 12.5f);
  EXPECT_EQ(bitmap->m_speedType, 1);
  const CSprite* skeleton = Sprite_Get(1);
  EXPECT_EQ(skeleton->m_kind, CSprite::kSkeleton);
  EXPECT_EQ(skeleton->m_frameCount, 2147483647);
  EXPECT_EQ(skeleton->m_cullRadius, 0);
  EXPECT_EQ(skeleton->m_width, 50);
  const CSprite* vector = Sprite_Get(2);
  EXPECT_EQ(vector->m_kind, CSprite::kVector);
  EXPECT_TRUE(vector->m_vectorInFile);
  const CSprite* odd = Sprite_Get(3);
  EXPECT_EQ(odd->m_kind, 5);
  EXPECT_EQ(odd->m_frameCount, 0);
  EXPECT_EQ(odd->m_width, 40);
  EXPECT_EQ(Sprite_Find("odd"), 3);
}

// Without the version-2 flag an extended bitmap record has no frames, and the
// playback speed is not in the record.
TEST_F(SpriteTest, ExtendedBitmapWithoutVersionTwoHasNoFrames) {
  ASSERT_TRUE(Load(WriteGame("major 1\nsprite a size 8 8 frames 4 masks 1 form extended\n"))) << s_Report;
  EXPECT_FALSE(Run_Version2);
  const CSprite* sprite = Sprite_Get(0);
  EXPECT_EQ(sprite->m_frameCount, 0);
  EXPECT_EQ(sprite->m_fileMaskCount, 1);
  EXPECT_FLOAT_EQ(sprite->m_playbackSpeed, 30.0f);
}

TEST_F(SpriteTest, EmptySlotsStayEmpty) {
  std::vector<uint8_t> file = WriteGame("sprite a size 4 4\nsprite b size 4 4\n");
  SetU32(file, FindChunk(file, "SPRT") + 12, 0);
  ASSERT_TRUE(Load(file)) << s_Report;
  EXPECT_EQ(Sprite_Count(), 2);
  EXPECT_FALSE(Sprite_Exists(0));
  EXPECT_EQ(Sprite_Get(0), nullptr);
  EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
  EXPECT_EQ(Sprite_Find("a"), -1);
  EXPECT_EQ(Sprite_Find("b"), 1);
}

// Every damaged count or offset is refused as a damaged file.
TEST_F(SpriteTest, DamagedRecordsAreRefused) {
  const std::string text = "sprite a size 9 4 frames 2 masks 2\nsprite s size 9 4 form extended kind 2\n";
  struct SCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& file);
    const char* message;
  } cases[] = {
      {"count", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "SPRT") + 8, 1000); },
       "The sprite list does not fit its chunk"},
      {"record", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "SPRT") + 12, uint32_t(f.size() - 8)); },
       "lies outside the file"},
      {"name", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "SPRT", 0), 0x7FFFFFF0); },
       "Sprite 0 lies outside the file"},
      {"frames", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "SPRT", 0) + 0x38, 0x10000000); },
       "the frames do not fit the file"},
      {"negative frames", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "SPRT", 0) + 0x38, uint32_t(-5)); },
       "the frame count is negative"},
      {"masks", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "SPRT", 0) + 0x44, 0x01000000); },
       "the masks do not fit the file"},
      {"mask size", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "SPRT", 0) + 0x08, 0x7FFFFFFF); },
       "the masks do not fit the file"},
      {"skeleton", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "SPRT", 1) + 0x4C + 8, 0xFFFFFFF0); },
       "the skeleton data does not fit the file"},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file = WriteGame(text);
    c.damage(file);
    EXPECT_FALSE(Load(file)) << c.name;
    EXPECT_NE(s_Report.find("Error on load"), std::string::npos) << c.name << s_Report;
    EXPECT_NE(s_Report.find(c.message), std::string::npos) << c.name << s_Report;
  }
}

// Without built masks a frame is solid inside its rectangle: the shape tests
// answer as the bounding boxes did, and two sprites meet where a pixel of the
// boxes' overlap lies inside both frames.
TEST_F(SpriteTest, CollisionsAnswerFromTheFrameRectangles) {
  ASSERT_TRUE(Load(WriteGame("sprite box size 10 10 origin 5 5 precise 1\nsprite none size 10 10 frames 0\n")))
      << s_Report;
  const CSprite* box = Sprite_Get(0);
  const CSprite* none = Sprite_Get(1);
  SRect at100{95, 95, 104, 104};
  EXPECT_TRUE(box->CollisionPoint(0, at100, 100, 100, 95, 95, 1, 1, 0));
  EXPECT_TRUE(box->CollisionRectangle(0, at100, 100, 100, SRect{90, 90, 96, 96}, 1, 1, 0));
  EXPECT_TRUE(box->CollisionEllipse(0, at100, 100, 100, SRect{90, 90, 96, 96}, 1, 1, 0));
  EXPECT_TRUE(box->CollisionLine(0, at100, 100, 100, 5, 20, 5, 10, 1, 1, 0));

  struct SCase {
    const char* name;
    SRect box1;
    int32_t x1, y1;
    SRect box2;
    int32_t x2, y2;
    float xs1, ys1, a1, xs2, ys2, a2;
    bool hit;
  } cases[] = {
      {"overlap", {95, 95, 104, 104}, 100, 100, {100, 100, 109, 109}, 105, 105, 1, 1, 0, 1, 1, 0, true},
      {"touching column", {95, 95, 104, 104}, 100, 100, {104, 95, 113, 104}, 109, 100, 1, 1, 0, 1, 1, 0, true},
      {"boxes apart", {95, 95, 104, 104}, 100, 100, {105, 95, 114, 104}, 110, 100, 1, 1, 0, 1, 1, 0, false},
      // Boxes wider than the frames: the overlap lies outside the second frame.
      {"frames apart", {95, 95, 120, 104}, 100, 100, {110, 95, 130, 104}, 125, 100, 1, 1, 0, 1, 1, 0, false},
      {"scaled", {90, 90, 109, 109}, 100, 100, {108, 100, 117, 109}, 113, 105, 2, 2, 0, 1, 1, 0, true},
      {"scaled apart", {90, 90, 130, 109}, 100, 100, {115, 90, 130, 109}, 125, 100, 2, 2, 0, 1, 1, 0, false},
      {"rotated", {93, 93, 106, 106}, 100, 100, {99, 95, 108, 104}, 104, 100, 1, 1, 45, 1, 1, 0, true},
      {"rotated apart", {93, 93, 120, 106}, 100, 100, {107, 93, 120, 106}, 117, 100, 1, 1, 45, 1, 1, 0, false},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(box->CollisionSprite(0, c.box1, c.x1, c.y1, box, 0, c.box2, c.xs1, c.ys1, c.a1, c.xs2, c.ys2, c.a2,
                                   c.x2, c.y2),
              c.hit)
        << c.name;
  }
  SRect any{0, 0, 200, 200};
  EXPECT_FALSE(box->CollisionSprite(0, any, 100, 100, nullptr, 0, any, 1, 1, 0, 1, 1, 0, 100, 100));
  EXPECT_FALSE(box->CollisionSprite(0, any, 100, 100, none, 0, any, 1, 1, 0, 1, 1, 0, 100, 100));
  EXPECT_FALSE(none->CollisionSprite(0, any, 100, 100, box, 0, any, 1, 1, 0, 1, 1, 0, 100, 100));
}


// A packed mask 9 pixels wide takes two bytes a row, high bit first: pixel 8
// of a row is bit 7 of its second byte. A shared mask serves every frame.
TEST_F(SpriteTest, PackedMasksUnpackInBitOrder) {
  ASSERT_TRUE(Load(WriteGame("sprite a size 9 3 frames 3 precise 1 masks 1 mask_rows x........ ........x .x.x.\n")))
      << s_Report;
  const CSprite* sprite = Sprite_Get(0);
  EXPECT_FALSE(sprite->m_masksBuilt);  // unpacked at the first test
  const uint8_t* mask = sprite->Mask(2);
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(sprite->m_masksBuilt);
  EXPECT_FALSE(sprite->m_separateMasks);
  std::string pixels;
  for (int i = 0; i < 27; ++i) pixels += mask[i] ? 'x' : '.';
  EXPECT_EQ(pixels, "x................x.x.x.....");
  EXPECT_EQ(sprite->Mask(-1), mask);
}

// Shape masks of the box (0, 0, 9, 9) against their pixel sets: the ellipse
// of radii 4.5 around (4, 4) and the diamond of the same box; a rectangle;
// and the run-length form, whose runs stop at the mask's end.
TEST_F(SpriteTest, ShapeAndRunLengthMasks) {
  ASSERT_TRUE(Load(WriteGame("sprite a size 10 10 frames 2\n"))) << s_Report;
  CSprite* sprite = Sprite_Get(0);
  struct SCase {
    int32_t kind;
    bool (*in)(float dx, float dy);
  } cases[] = {
      {1, [](float, float) { return true; }},
      {2, [](float dx, float dy) { return dx * dx + dy * dy < 1; }},
      {3, [](float dx, float dy) { return std::fabs(dx) + std::fabs(dy) < 1; }},
  };
  for (const SCase& c : cases) {
    sprite->SetCollisionMask(true, 2, 0, 0, 9, 9, c.kind, 0);
    const uint8_t* mask = sprite->Mask(1);
    ASSERT_NE(mask, nullptr);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        EXPECT_EQ(mask[x + 10 * y] != 0, c.in((float(x) - 4) / 4.5f, (float(y) - 4) / 4.5f))
            << "kind " << c.kind << " at " << x << "," << y;
  }
  sprite->SetCollisionMask(true, 2, 0, 0, 9, 9, 2, 0);
  EXPECT_EQ(sprite->Mask(0)[0 + 10 * 4], 1);  // (0, 4) in the ellipse
  EXPECT_EQ(sprite->Mask(0)[0], 0);
  sprite->SetCollisionMask(true, 2, 0, 0, 9, 9, 3, 0);
  EXPECT_EQ(sprite->Mask(0)[4], 1);       // (4, 0) in the diamond
  EXPECT_EQ(sprite->Mask(0)[1 + 10], 0);  // (1, 1) not
  // A manual box is clamped to the frame.
  sprite->SetCollisionMask(true, 2, -5, 3, 40, 4, 1, 0);
  EXPECT_EQ(sprite->m_bbox.left, 0);
  EXPECT_EQ(sprite->m_bbox.right, 9);
  EXPECT_EQ(sprite->Mask(0)[9 + 10 * 4], 1);
  EXPECT_EQ(sprite->Mask(0)[9 + 10 * 5], 0);

  sprite->SetPrecise(true);
  sprite->SetMasks({{0x83, 0x00, 0x81}, {0xFF, 0xFF, 0x85}});
  const uint8_t* first = sprite->Mask(0);
  EXPECT_EQ(std::vector<uint8_t>(first, first + 8), (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 1, 0}));
  const uint8_t* second = sprite->Mask(1);
  EXPECT_EQ(second[99], 1);  // 256 ones written, 100 kept; the run past the end stops there
}

// Point, rectangle, ellipse and line tests of a triangle mask under scale and
// rotation, against the pixels found by mapping each room pixel into the
// frame in double precision (points near a pixel edge left out).
TEST_F(SpriteTest, ShapeTestsAgainstBruteForcePixels) {
  std::string rows;
  for (int y = 0; y < 10; ++y) {
    rows += ' ';
    for (int x = 0; x < 10; ++x) rows += x <= y ? 'x' : '.';
  }
  ASSERT_TRUE(Load(WriteGame("sprite t size 10 10 origin 3 2 precise 1 masks 1 mask_rows" + rows + "\n"))) << s_Report;
  const CSprite* sprite = Sprite_Get(0);
  struct SPose {
    float xs, ys, angle;
  } poses[] = {{1, 1, 0}, {2, 1.5f, 0}, {-1, 1, 0}, {1, 1, 30}, {1.5f, 2, -70}, {1, 1, 135}};
  const int32_t x = 50, y = 40;
  const SRect room{0, 0, 100, 100};
  for (const SPose& pose : poses) {
    SCOPED_TRACE(::testing::Message() << pose.xs << " " << pose.ys << " " << pose.angle);
    const double a = -double(pose.angle) * M_PI / 180, s = std::sin(a), c = std::cos(a);
    // 1 solid, 0 empty, -1 too near an edge to say.
    auto solid = [&](int32_t px, int32_t py) {
      const double dx = px - x, dy = py - y;
      const double u = 3 + (dx * c + dy * s) / pose.xs, v = 2 + (dy * c - dx * s) / pose.ys;
      // Exact whole numbers are whole in single precision too.
      auto nearEdge = [](double f) { return f != 0 && (f < 1e-3 || f > 1 - 1e-3); };
      if (nearEdge(u - std::floor(u)) || nearEdge(v - std::floor(v))) return -1;
      if (u < 0 || v < 0 || u >= 10 || v >= 10) return 0;
      return std::floor(u) <= std::floor(v) ? 1 : 0;
    };
    int checked = 0, hits = 0;
    for (int32_t py = 20; py < 70; ++py)
      for (int32_t px = 20; px < 80; ++px) {
        const int expected = solid(px, py);
        if (expected < 0) continue;
        ++checked;
        hits += expected;
        EXPECT_EQ(sprite->CollisionPoint(0, room, x, y, px, py, pose.xs, pose.ys, pose.angle), expected == 1)
            << px << "," << py;
        // A one-pixel rectangle, ellipse and line are the same question.
        SRect one{px, py, px, py};
        EXPECT_EQ(sprite->CollisionRectangle(0, room, x, y, one, pose.xs, pose.ys, pose.angle), expected == 1);
        EXPECT_EQ(sprite->CollisionLine(0, room, x, y, px, py, px, py, pose.xs, pose.ys, pose.angle), expected == 1);
      }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(hits, 30);
  }
  // A rectangle hits when any pixel inside is solid; the inscribed ellipse of
  // the same rectangle misses the corner the rectangle caught.
  // Mask pixel (u, v) lies at room (47 + u, 38 + v), solid for u <= v.
  EXPECT_EQ(sprite->CollisionRectangle(0, room, x, y, SRect{44, 44, 48, 47}, 1, 1, 0), true);
  EXPECT_EQ(sprite->CollisionRectangle(0, room, x, y, SRect{53, 38, 60, 40}, 1, 1, 0), false);
  EXPECT_EQ(sprite->CollisionEllipse(0, room, x, y, SRect{46, 44, 50, 48}, 1, 1, 0), true);
  EXPECT_EQ(sprite->CollisionEllipse(0, room, x, y, SRect{52, 30, 62, 40}, 1, 1, 0), false);
  // A vertical segment is the rectangle of its ends; a diagonal walks its rows.
  EXPECT_EQ(sprite->CollisionLine(0, room, x, y, 48, 49, 48, 39, 1, 1, 0), true);
  EXPECT_EQ(sprite->CollisionLine(0, room, x, y, 50, 38, 58, 46, 1, 1, 0), false);
  EXPECT_EQ(sprite->CollisionLine(0, room, x, y, 47, 38, 56, 47, 1, 1, 0), true);
}

// Two triangles whose boxes overlap meet only where both masks are solid (on
// the diagonal); a sprite without masks is solid in its frame.
TEST_F(SpriteTest, SpritesMeetWhereBothMasksAreSolid) {
  std::string lower, upper;
  for (int y = 0; y < 10; ++y) {
    lower += ' ';
    upper += ' ';
    for (int x = 0; x < 10; ++x) {
      lower += x <= y ? 'x' : '.';
      upper += x >= y ? 'x' : '.';
    }
  }
  ASSERT_TRUE(Load(WriteGame("sprite lower size 10 10 precise 1 masks 1 mask_rows" + lower +
                             "\nsprite upper size 10 10 precise 1 masks 1 mask_rows" + upper +
                             "\nsprite plain size 10 10\n")))
      << s_Report;
  const CSprite* a = Sprite_Get(0);
  const CSprite* b = Sprite_Get(1);
  const CSprite* plain = Sprite_Get(2);
  for (int32_t bx = 0; bx <= 9; ++bx) {
    SRect boxA{0, 0, 9, 9}, boxB{bx, 0, bx + 9, 9};
    EXPECT_EQ(a->CollisionSprite(0, boxA, 0, 0, b, 0, boxB, 1, 1, 0, 1, 1, 0, bx, 0), bx == 0) << bx;
    EXPECT_TRUE(a->CollisionSprite(0, boxA, 0, 0, plain, 0, boxB, 1, 1, 0, 1, 1, 0, bx, 0)) << bx;
  }
}

// Frame numbers wrap into the frame count (-1 the last, 9 of 4 is 1).
TEST_F(SpriteTest, FramesWrapIntoTheCount) {
  ASSERT_TRUE(Load(WriteGame("page_entry\npage_entry\npage_entry\npage_entry\n"
                             "sprite a size 8 8 frames 4 entries 0 1 2 3\n")))
      << s_Report;
  const CSprite* sprite = Sprite_Get(0);
  EXPECT_EQ(sprite->FrameOf(-1), 3);
  EXPECT_EQ(sprite->FrameOf(9), 1);
  EXPECT_EQ(sprite->FrameOf(-5), 3);
  EXPECT_NE(sprite->GetTexture(1), -1);
  EXPECT_EQ(sprite->GetTexture(9), sprite->GetTexture(1));
  EXPECT_EQ(sprite->GetTexture(-1), sprite->GetTexture(3));
  EXPECT_NE(sprite->GetTexture(0), sprite->GetTexture(1));
}

std::vector<std::string> g_Lines;

// The circle of the cull radius (scaled) against the culling rectangle: a
// sprite of radius 10 at max x + 15 is skipped at scale 1 and drawn at scale
// 2; the 3D mode draws it anyway, the plain draw still culls it. A draw that
// is not skipped reaches the page primitive, which refuses the entry's
// missing texture and is reported.
TEST_F(SpriteTest, CullingCircleAgainstTheCullingRectangle) {
  ASSERT_TRUE(Load(WriteGame("page_entry\nsprite a size 8 8 entries 0\n"))) << s_Report;
  CSprite* sprite = Sprite_Get(0);
  const int16_t missing = 0x7FFF;
  std::memcpy(sprite->m_pageEntries[0] + 20, &missing, 2);
  sprite->m_cullRadius = 10;
  const bool dirty = GraphicsDevice.cullRectDirty;
  int32_t saved[4];
  std::memcpy(saved, GraphicsDevice.cullRect, sizeof saved);
  GraphicsDevice.cullRectDirty = false;
  const int32_t rect[4] = {0, 0, 100, 100};
  std::memcpy(GraphicsDevice.cullRect, rect, sizeof rect);
  Console_SetMirrorHook([](const char* line) { g_Lines.push_back(line); });
  struct SCase {
    const char* name;
    float x, scale;
    bool mode3D, simple;
    bool drawn;
  } cases[] = {
      {"inside", 50, 1, false, false, true},
      {"max x + 15 at scale 1", 115, 1, false, false, false},
      {"max x + 15 at scale 2", 115, 2, false, false, true},
      {"max x + 10", 110, 1, false, false, true},
      {"3D mode", 115, 1, true, false, true},
      {"plain draw in 3D mode", 115, 1, true, true, false},
      {"plain draw inside", 95, 1, false, true, true},
  };
  for (const SCase& c : cases) {
    g_Lines.clear();
    GR_3DMode = c.mode3D;
    if (c.simple) sprite->DrawSimple(0, c.x, 50);
    else sprite->Draw(0, 0xFFFFFF, c.x, 50, c.scale, c.scale, 0, 1);
    GR_3DMode = false;
    bool reported = false;
    for (const std::string& line : g_Lines) reported |= line.find("Error attempting to draw sprite a") != std::string::npos;
    EXPECT_EQ(reported, c.drawn) << c.name;
  }
  Console_SetMirrorHook(nullptr);
  std::memcpy(GraphicsDevice.cullRect, saved, sizeof saved);
  GraphicsDevice.cullRectDirty = dirty;
}
}  // namespace

// Origins so far out that a corner's squared distance wraps negative give that
// corner a distance of 0 instead of converting a NaN root.
TEST_F(SpriteTest, CullRadiusOfHugeOriginsStaysDefined) {
  ASSERT_TRUE(Load(WriteGame("sprite spr_far size 4 4 origin 40000 40000 frames 1\n"))) << s_Report;
  const CSprite* far = Sprite_Get(0);
  ASSERT_NE(far, nullptr);
  EXPECT_GE(far->m_cullRadius, 0);
}

// What the recording kind hooks were asked.
struct SKindCalls {
  std::vector<std::string> skeletonFiles;
  int freed = 0;
};
SKindCalls g_KindCalls;

// A ".json" file is a skeleton when its name holds "rig".
void* RecordSkeletonFile(const char* path) {
  g_KindCalls.skeletonFiles.push_back(std::filesystem::path(path).filename().string());
  return std::strstr(path, "rig") ? new int(7) : nullptr;
}
void FreeRecordedSkeleton(void* skeleton) {
  ++g_KindCalls.freed;
  delete static_cast<int*>(skeleton);
}

// sprite_add hands vector files (".zts" in any case) to the vector loader
// and tries ".json" files as skeletons first, falling back to images; a
// file no loader takes gives -1 and leaves no slot and no name. Without
// the skeleton loader skeletons do not load.
TEST_F(SpriteTest, AddDispatchesVectorAndSkeletonFiles) {
  const std::filesystem::path save = ProcessTempPath("vantor_sprite_kinds_test");
  std::filesystem::create_directories(save);
  Platform_SetSaveDirectory(save.string());
  for (const char* name : {"bad.zts", "rig.JSON"}) std::ofstream(save / name) << "{}";
  auto writeVector = [&](const char* name, size_t frames) {
    SVectorWriterSprite data = VectorWriter_Sprite({VectorWriter_Rectangle(1, 0, 0, 4, 4, 0xFF0000FFu)}, 4, 4);
    data.frames.resize(frames, data.frames[0]);
    const std::vector<uint8_t> bytes = VectorWriter_Write(data);
    std::ofstream(save / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       std::streamsize(bytes.size()));
  };
  writeVector("shape.zts", 1);
  writeVector("SHAPE2.ZTS", 2);
  const uint32_t pixels[8] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0, 0, 0, 0};
  ASSERT_TRUE(write_png_file("pic.json", reinterpret_cast<const uint8_t*>(pixels), 4, 2));

  Sprite_SetKindHooks({});
  EXPECT_EQ(Sprite_Add("rig.JSON", 1, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 0);

  SSpriteKindHooks hooks;
  hooks.loadSkeletonFile = RecordSkeletonFile;
  hooks.freeSkeleton = FreeRecordedSkeleton;
  Sprite_SetKindHooks(hooks);
  g_KindCalls = SKindCalls();
  const int32_t vector = Sprite_Add("shape.zts", 1, false, true, false, true, 3, 4);
  ASSERT_EQ(vector, 0);
  EXPECT_EQ(Sprite_Get(vector)->m_kind, CSprite::kVector);
  EXPECT_EQ(Sprite_Get(vector)->m_xOrigin, 3);
  EXPECT_EQ(Sprite_Get(vector)->m_yOrigin, 4);
  EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
  const int32_t upper = Sprite_Add("SHAPE2.ZTS", 1, false, true, false, true, 0, 0);
  ASSERT_EQ(upper, 1);
  EXPECT_EQ(Sprite_Get(upper)->m_frameCount, 2);
  EXPECT_EQ(Sprite_Add("bad.zts", 1, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 2);
  EXPECT_EQ(Sprite_Find("__newsprite2"), -1);

  const int32_t skeleton = Sprite_Add("rig.JSON", 1, false, true, false, true, 0, 0);
  ASSERT_EQ(skeleton, 2);
  EXPECT_EQ(Sprite_Get(skeleton)->m_kind, CSprite::kSkeleton);
  EXPECT_EQ(Sprite_Get(skeleton)->m_frameCount, CSprite::kSkeletonFrames);
  const int32_t image = Sprite_Add("pic.json", 2, false, false, false, true, 0, 0);
  ASSERT_EQ(image, 3);
  EXPECT_EQ(Sprite_Get(image)->m_kind, CSprite::kBitmap);
  EXPECT_EQ(Sprite_Get(image)->m_frameCount, 2);
  EXPECT_EQ(Sprite_Get(image)->m_width, 2);
  // Replacing from a vector file is refused and leaves the sprite as it was.
  EXPECT_FALSE(Sprite_Replace(image, "shape.zts", 1, false, true, false, true, 0, 0));
  EXPECT_EQ(Sprite_Get(image)->m_width, 2);
  EXPECT_EQ(g_KindCalls.skeletonFiles, (std::vector<std::string>{"rig.JSON", "pic.json"}));
  EXPECT_TRUE(Sprite_Delete(skeleton));
  EXPECT_EQ(g_KindCalls.freed, 1);

  Sprite_SetKindHooks({});
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(save);
}

// The alpha forms load a file keeping its alpha (a transparent sprite that
// takes no colour away) and never smooth; pixels become a sprite the same
// way. A missing file, an index outside the table or no pixels add nothing.
TEST_F(SpriteTest, AlphaFilesAndPixelsKeepTheirAlpha) {
  const std::filesystem::path save = ProcessTempPath("vantor_sprite_alpha_test");
  std::filesystem::create_directories(save);
  Platform_SetSaveDirectory(save.string());
  // 4 x 2: opaque red on the left, half-transparent green on the right; the
  // bottom-left pixel is the red a transparent sprite would take away.
  const uint32_t pixels[8] = {0xFF0000FFu, 0xFF0000FFu, 0x8000FF00u, 0x8000FF00u,
                              0xFF0000FFu, 0xFF0000FFu, 0x8000FF00u, 0x8000FF00u};
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  ASSERT_TRUE(write_png_file("half.png", bytes, 4, 2));

  EXPECT_EQ(Sprite_AddAlpha("none.png", 1, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_AddAlpha(nullptr, 1, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_AddFromPixels(nullptr, 4, 2, 1, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_AddFromPixels(bytes, 0, 2, 1, false, false, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), 0);

  const int32_t strip = Sprite_AddAlpha("half.png", 2, false, true, 1, 1);
  ASSERT_EQ(strip, 0);
  const int32_t empty = Sprite_AddEmpty();
  const int32_t picture = Sprite_AddFromPixels(bytes, 4, 2, 1, false, true, 3, 0);
  ASSERT_EQ(picture, 2);
  EXPECT_TRUE(Sprite_ReplaceAlpha(empty, "half.png", 1, false, true, 0, 0));
  EXPECT_FALSE(Sprite_ReplaceAlpha(3, "half.png", 1, false, true, 0, 0));
  EXPECT_FALSE(Sprite_ReplaceAlpha(strip, "none.png", 1, false, true, 0, 0));
  EXPECT_TRUE(Sprite_Delete(empty));
  EXPECT_TRUE(Sprite_ReplaceAlpha(empty, "half.png", 1, false, true, 0, 0)) << "an empty slot gets a new sprite";

  const struct {
    int32_t index, frames, width, xorigin;
    uint8_t smooth;
    uint32_t left, right;  // pixels (0, 1) and (width - 1, 1) of the last frame
  } cases[] = {{strip, 2, 2, 1, 0, 0x8000FF00u, 0x8000FF00u},
               {empty, 1, 4, 0, 0, 0xFF0000FFu, 0x8000FF00u},
               {picture, 1, 4, 3, 1, 0xFF0000FFu, 0x8000FF00u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const CSprite* sprite = Sprite_Get(c.index);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_frameCount, c.frames);
    EXPECT_EQ(sprite->m_width, c.width);
    EXPECT_EQ(sprite->m_xOrigin, c.xorigin);
    EXPECT_EQ(sprite->m_smooth, c.smooth);
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(c.index)).c_str()), c.index);
    ASSERT_EQ(sprite->m_bitmaps.size(), size_t(c.frames));
    EXPECT_EQ(sprite->m_bitmaps.back()->Pixel(0, 1), c.left);
    EXPECT_EQ(sprite->m_bitmaps.back()->Pixel(c.width - 1, 1), c.right);
  }
  EXPECT_EQ(Sprite_Count(), 3);

  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(save);
}

// A copy of a sprite on the game file's pages gets a bitmap per frame read
// from the page: at the page's stored size, the pixels at their target place,
// the new entry drawing it at the frame's size. A source wider than its
// target is read at scale 1 and an entry without source pixels gives a clear
// bitmap. A frame added to a sprite still on the pages first turns its frames
// into bitmaps of the sprite's size.
TEST_F(SpriteTest, CopiesReadPageFramesBack) {
  ASSERT_TRUE(Load(WriteGame("texture png 16 16 fill 0xFF00FF00\n"
                             "page_entry source 0 0 4 4 target 2 2 4 4 full 8 8 texture 0\n"
                             "page_entry source 0 0 4 4 target 0 0 8 8 full 8 8 texture 0\n"
                             "page_entry source 0 0 8 8 target 0 0 4 4 full 8 8 texture 0\n"
                             "page_entry source 0 0 0 0 target 0 0 8 8 full 8 8 texture 0\n"
                             "sprite mixed size 8 8 frames 4 entries 0 1 2 3\n"
                             "sprite other size 8 8 frames 2 entries 1 0\n")))
      << s_Report;
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_EQ(copy, 2);
  const CSprite* sprite = Sprite_Get(copy);
  ASSERT_EQ(sprite->m_bitmaps.size(), 4u);
  EXPECT_TRUE(sprite->m_ownsPageEntries);
  EXPECT_STREQ(sprite->m_name, "__newsprite2");
  struct SFrame {
    int32_t width, drawnWidth;
    int32_t x, y;
    uint32_t pixel;
  };
  const SFrame frames[] = {
      {8, 8, 1, 1, 0},           {8, 8, 2, 2, 0xFF00FF00u}, {8, 8, 5, 5, 0xFF00FF00u}, {8, 8, 6, 6, 0},
      {4, 8, 3, 3, 0xFF00FF00u}, {8, 8, 7, 7, 0xFF00FF00u}, {8, 8, 4, 4, 0},
  };
  const int32_t frameOf[] = {0, 0, 0, 0, 1, 2, 3};
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    const int32_t f = frameOf[i];
    const CBitmap32& bitmap = *sprite->m_bitmaps[size_t(f)];
    EXPECT_EQ(bitmap.GetWidth(), frames[i].width);
    EXPECT_EQ(bitmap.Pixel(frames[i].x, frames[i].y), frames[i].pixel);
    const STexturePageEntry e = TexturePageEntry_Read(sprite->m_pageEntries[size_t(f)]);
    EXPECT_EQ(e.targetWidth, frames[i].drawnWidth);
    EXPECT_EQ(e.sourceWidth, frames[i].width);
  }

  CSprite* other = Sprite_Get(1);
  TBitmap capture;
  capture.SetWidth(2);
  capture.SetHeight(2);
  capture.SetPixelFormat(kPixel32);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  capture.ScanLine(0, row, stride);
  std::memset(row, 0xFF, size_t(stride) * 2);
  other->AddFrameFromBitmap(&capture, false, false, true);
  ASSERT_EQ(other->m_frameCount, 3);
  ASSERT_EQ(other->m_bitmaps.size(), 3u);
  for (const auto& bitmap : other->m_bitmaps) EXPECT_EQ(bitmap->GetWidth(), 8);
  EXPECT_TRUE(other->m_ownsPageEntries);
  EXPECT_EQ(other->m_bitmaps[2]->Pixel(7, 7), 0xFFFFFFFFu);
  EXPECT_EQ(other->m_bitmaps[0]->Pixel(7, 7), 0xFF00FF00u);
}

}  }  // namespace
