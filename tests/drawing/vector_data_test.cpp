// Vector-sprite data read back from what our writer makes: the head and its
// version, the mesh layouts of each version, gradients and bitmap items,
// sprites filled from it (sizes, boxes, masks), the shape point test, and a
// corpus of damaged data that the reader refuses whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/sprite.h"
#include "drawing/vector_data.h"
#include "rendering/texture_table.h"
#include "vector_writer.h"

namespace { namespace VANTOR_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// A red 2 x 2 JPEG.
const Bytes kJpeg = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04,
    0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0A, 0x07, 0x07, 0x06, 0x08, 0x0C, 0x0A, 0x0C,
    0x0C, 0x0B, 0x0A, 0x0B, 0x0B, 0x0D, 0x0E, 0x12, 0x10, 0x0D, 0x0E, 0x11, 0x0E, 0x0B, 0x0B, 0x10, 0x16, 0x10,
    0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0C, 0x0F, 0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xFF,
    0xDB, 0x00, 0x43, 0x01, 0x03, 0x04, 0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0D, 0x0B, 0x0D,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xFF, 0xC0, 0x00, 0x11,
    0x08, 0x00, 0x02, 0x00, 0x02, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00,
    0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x08, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4, 0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x09, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x0C,
    0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x3A, 0x03, 0x15, 0x4D, 0xFF, 0xD9
};

// Scans the whole texture table and counts the occupied slots. Tests take this number before
// loading and compare against it afterwards, so textures that were already there do not matter.
int32_t UsedTextures() {
  int32_t used = 0;
  for (int32_t i = 0; i < Texture_Count(); ++i) used += Texture_SlotUsed(i) ? 1 : 0;
  return used;
}

// The reader's error text is dropped; callers look at the bool and at what was stored in out. When
// the data carries gradients or bitmap items, a successful read also makes textures, and the
// caller must release them with VectorData_Free.
bool Read(const Bytes& bytes, SVectorData& out) {
  std::string error;
  return VectorData_Read(bytes.data(), bytes.size(), out, error);
}

// Overwrites four bytes in place, in the machine's own byte order, without a bounds check: at + 4
// must not exceed the size. It lets a test falsify a count after the writer has laid the file out.
void PutU32(Bytes& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// A shape with a fill and a line, each with its fringe.
SVectorWriterSprite FullShape(int32_t version) {
  // The rectangle is given in pixels, but mesh points are kept in twips, 20 to the pixel. The line
  // points added below are therefore written as 200 for 10 pixels.
  SVectorWriterItem item = VectorWriter_Rectangle(7, 0, 0, 10, 10, 0xFF0000FFu);
  SVectorWriterSubShape& sub = item.subShapes[0];
  sub.lineColours.push_back(0xFF00FF00u);
  SVectorWriterMesh& mesh = sub.meshes[0];
  // Selects entry 0 of lineColours, the colour pushed above. An index with no matching entry makes
  // the reader refuse the data, which DamagedDataIsRefused relies on.
  mesh.line = 0;
  mesh.linePoints = {0, 0, 200, 0, 200, 20};
  mesh.lineTriangles = {0, 1, 2};
  // One edge, as a pair of line point indices, and below it three x, y vectors, one for each line
  // point. These 2 + 6 words are the ones counted in the size check of MeshLayoutsByVersion.
  mesh.lineFringeEdges = {0, 1};
  mesh.lineFringeVectors = {0, -1, 0, -1, 0, 1};
  SVectorWriterSprite s = VectorWriter_Sprite({item}, 10, 10);
  s.version = version;
  return s;
}

TEST(VectorData, HeadAndVersion) {
  // 0x80000000 then version 8 and no items.
  SVectorWriterSprite empty;
  Bytes bytes = VectorWriter_Write(empty);
  SVectorData data;
  ASSERT_TRUE(Read(bytes, data));
  EXPECT_EQ(data.version, 8);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[3], 0x80);
  // A head of 12 without bit 31: version 4, twelve bytes of tables.
  SVectorWriterSprite old;
  // Without the version word the file opens directly with the table length. That word is 12, which
  // has bit 31 clear, and this is how the reader tells the old head from the new one.
  old.versionWord = false;
  old.tables.assign(12, 0xAB);
  bytes = VectorWriter_Write(old);
  // Reads into the same data object as before, so the version must be replaced: 8 from the first
  // read becomes 4.
  ASSERT_TRUE(Read(bytes, data));
  EXPECT_EQ(data.version, 4);
  EXPECT_EQ(bytes.size(), 4u + 12u + 4u + 4u + 4u + 16u + 4u);
}

// Mesh headers of 8, 10 and 12 words: each version reads what it wrote, and
// the fringes exist from version 5 (fill) and 6 (line) on.
TEST(VectorData, MeshLayoutsByVersion) {
  // The expected numbers are edges, while the mesh stores two indices for each edge; this is why
  // the checks below halve the vector sizes.
  struct Case {
    int32_t version;
    size_t fringeEdges, lineFringeEdges;
  };
  size_t sizes[4] = {};
  const Case cases[] = {{4, 0, 0}, {5, 4, 0}, {6, 4, 1}, {8, 4, 1}};
  for (size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SVectorWriterSprite s = FullShape(c.version);
    // Version 4 is the one that is recognised by the missing version word, so the word has to be
    // left out for it; the other versions in the table need it to be told apart.
    s.versionWord = c.version != 4;
    const Bytes bytes = VectorWriter_Write(s);
    sizes[i] = bytes.size();
    SVectorData data;
    ASSERT_TRUE(Read(bytes, data)) << c.version;
    ASSERT_EQ(data.items.size(), 1u);
    const SVectorMesh& mesh = data.items[0].subShapes[0].meshes[0];
    EXPECT_EQ(mesh.PointCount(), 4u) << c.version;
    EXPECT_EQ(mesh.triangles.size(), 6u) << c.version;
    EXPECT_EQ(mesh.LinePointCount(), 3u) << c.version;
    EXPECT_EQ(mesh.fringeEdges.size() / 2, c.fringeEdges) << c.version;
    EXPECT_EQ(mesh.lineFringeEdges.size() / 2, c.lineFringeEdges) << c.version;
    // Points are flat x, y pairs, so index 2 is the x of the second corner: 10 pixels stored as
    // 200 twips. Mesh points stay in twips after reading, whereas the overall box checked below is
    // converted to pixels.
    EXPECT_FLOAT_EQ(mesh.points[2], 200.0f) << c.version;
    EXPECT_EQ(data.frames.size(), 1u);
    EXPECT_FLOAT_EQ(data.right, 10.0f) << "twips to pixels";
  }
  // Two more header words each, besides the version word of the head.
  EXPECT_EQ(sizes[1] - sizes[0], 4u + 8u + (8 + 8) * 4u);
  // From version 5 to 6 there is no change in the head, so the difference is two header words plus
  // the line fringe: 8 + (2 + 6) * 4 = 40 bytes.
  EXPECT_EQ(sizes[2] - sizes[1], 8u + (2 + 6) * 4u);
}

TEST(VectorData, GradientColoursAndTextures) {
  SVectorFill linear;
  linear.type = SVectorFill::kGradient;
  linear.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
  EXPECT_EQ(VectorGradient_Colour(linear, 0), 0xFF0000FFu);
  EXPECT_EQ(VectorGradient_Colour(linear, 255), 0xFFFF0000u);
  // Both stops weigh 128/256 here, and 255 * 128 >> 8 is 127 (0x7F). Alpha adds two such halves
  // and gives 0xFE, not 0xFF; a rounding blend would fail this check.
  EXPECT_EQ(VectorGradient_Colour(linear, 128), 0xFE7F007Fu) << "each half shifted down by 8";
  // A ratio below the first stop takes that stop's colour, and a fill without stops gives 0
  // instead of reading an empty list.
  EXPECT_EQ(VectorGradient_Colour(linear, -5), 0xFF0000FFu);
  EXPECT_EQ(VectorGradient_Colour(SVectorFill{}, 10), 0u);
  int32_t w = 0, h = 0;
  // A linear gradient becomes a strip of 256 x 1 pixels in which the column is the ratio, so pixel
  // 128 must equal the colour computed for ratio 128 above.
  std::vector<uint32_t> pixels = VectorGradient_Pixels(linear, w, h);
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(pixels[128], 0xFE7F007Fu);
  SVectorFill radial = linear;
  // Kind 1 gives a 64 x 64 image indexed as row * 64 + column, centred on pixel 31, 31. The corner
  // is about 43.8 pixels away, beyond the 31 that reach ratio 255, so it needs the clamp.
  radial.kind = 1;
  pixels = VectorGradient_Pixels(radial, w, h);
  ASSERT_EQ(pixels.size(), 64u * 64u);
  EXPECT_EQ(pixels[31 * 64 + 31], 0xFF0000FFu) << "the centre takes ratio 0";
  EXPECT_EQ(pixels[31 * 64 + 0], 0xFFFF0000u) << "31 pixels away reach 255";
  EXPECT_EQ(pixels[0], 0xFFFF0000u) << "clamped";
  // A kind with no image form yields an empty vector, which callers have to check before using the
  // pixels.
  radial.kind = 2;
  EXPECT_TRUE(VectorGradient_Pixels(radial, w, h).empty());
}

// Bitmap items of the old versions decode into textures; gradients get
// theirs; freeing the data frees every one of them.
TEST(VectorData, BitmapItemsAndGradientTexturesAreMadeAndFreed) {
  const int32_t before = UsedTextures();
  SVectorWriterSprite s;
  s.version = 7;
  SVectorWriterItem palette;
  palette.type = 2, palette.id = 3, palette.bitmapKind = 5, palette.width = 3, palette.height = 2;
  // Rows of palette indices are padded to a multiple of four bytes: with width 3 the fourth byte
  // of each row is filler. The rows read 0 1 0 and 1 1 0, and the palette below has two entries of
  // four bytes for them.
  palette.block1 = {0, 1, 0, 0, 1, 1, 0, 0};  // stride 4
  palette.block3 = {255, 0, 0, 255, 0, 0, 255, 255};
  SVectorWriterItem raw = palette;
  // Copied from the palette item and then changed, so block3 must be cleared. A raw image takes
  // four bytes a pixel, hence the four bytes for 1 x 1.
  raw.id = 4, raw.bitmapKind = 6, raw.width = 1, raw.height = 1, raw.block1 = {1, 2, 3, 4}, raw.block3.clear();
  SVectorWriterItem jpeg = palette;
  jpeg.id = 5, jpeg.bitmapKind = 2, jpeg.width = 2, jpeg.height = 2, jpeg.block1 = kJpeg, jpeg.block3.clear();
  Bytes alpha = {10, 20, 30, 40};
  // compressBound gives the room that may be needed, and compress then stores the real length in
  // packed. The second resize cuts the block to that length so that no unused bytes end up in the
  // file. The plane holds one byte for each of the 2 x 2 pixels.
  uLongf packed = compressBound(4);
  jpeg.block2.resize(packed);
  compress(jpeg.block2.data(), &packed, alpha.data(), 4);
  jpeg.block2.resize(packed);
  SVectorWriterItem shape = VectorWriter_Rectangle(9, 0, 0, 4, 4, 0xFFFFFFFFu);
  SVectorWriterFill gradient;
  gradient.type = 2;
  gradient.stops = {{0, 0xFF000000u}};
  SVectorWriterFill bitmapFill;
  bitmapFill.type = 3, bitmapFill.bitmapId = 4;
  SVectorWriterFill missing = bitmapFill;
  missing.bitmapId = 99;
  // Replaces the rectangle's own fill. The last one names a bitmap id that no item has, which the
  // reader accepts.
  shape.subShapes[0].fills = {gradient, bitmapFill, missing};
  s.items = {palette, raw, jpeg, shape};
  SVectorData data;
  ASSERT_TRUE(Read(VectorWriter_Write(s), data));
  // Three bitmap items and one gradient make four textures. The bitmap fills add none, as they
  // refer to an item.
  EXPECT_EQ(UsedTextures(), before + 4);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Texture_Exists(data.items[i].texture)) << i;
  const std::vector<SVectorFill>& fills = data.items[3].subShapes[0].fills;
  EXPECT_TRUE(Texture_Exists(fills[0].texture));
  // bitmapItem is a position in data.items and not the id: id 4 belongs to the second item, so the
  // result is 1. An id that is not found becomes -1, and code that uses the fill has to test for
  // it.
  EXPECT_EQ(fills[1].bitmapItem, 1);
  EXPECT_EQ(fills[2].bitmapItem, -1);
  VectorData_Free(data);
  EXPECT_EQ(UsedTextures(), before);
}

class VectorSpriteTest : public ::testing::Test {
 protected:
  // GoogleTest calls this even when a failed ASSERT has left the test body early, so the cleanup
  // does not depend on the test passing.
  void TearDown() override { Sprite_Free(); }
};

// A file without masks gives a non-precise sprite of the overall box's
// size; one with masks a precise sprite of the masks' size with the runs
// unpacked; the origin and cull radius follow the box.
TEST_F(VectorSpriteTest, LoadFillsTheSprite) {
  SVectorWriterSprite s = VectorWriter_Sprite({VectorWriter_Rectangle(1, 0, 0, 6, 8, 0xFFFFFFFFu)}, 6, 8);
  // Repeats the first frame until there are three, which gives the frame count and the wrapping
  // below something to show.
  s.frames.resize(3, s.frames[0]);
  CSprite plain;
  const Bytes bytes = VectorWriter_Write(s);
  ASSERT_TRUE(plain.LoadSWF(bytes.data(), bytes.size(), 0, 0));
  EXPECT_EQ(plain.m_frameCount, 3);
  EXPECT_EQ(plain.m_width, 6);
  EXPECT_EQ(plain.m_height, 8);
  EXPECT_FALSE(plain.m_precise);
  EXPECT_EQ(plain.m_bbox.right, 6);
  // With the origin at 0, 0 the farthest corner is at 6, 8, and the square root of 36 + 64 is 10.
  // FrameOf(-1) below wraps round to the last of the three frames, 2.
  EXPECT_EQ(plain.m_cullRadius, 10);
  EXPECT_EQ(plain.FrameOf(-1), 2);

  s.maskWidth = 4, s.maskHeight = 2;
  // The high bit of a run byte marks solid pixels and the low bits hold the length less one: 0x82
  // is 2 + 1 solid, 0x04 is 4 + 1 empty. Together they cover the 4 x 2 mask exactly.
  s.masks = {{0x82, 0x04}};  // three solid, five empty
  CSprite masked;
  const Bytes withMasks = VectorWriter_Write(s);
  ASSERT_TRUE(masked.LoadSWF(withMasks.data(), withMasks.size(), 2, 1));
  EXPECT_TRUE(masked.m_precise);
  EXPECT_EQ(masked.m_width, 4);
  EXPECT_EQ(masked.m_xOrigin, 2);
  ASSERT_NE(masked.Mask(0), nullptr);
  // The unpacked mask has one byte for each pixel, row after row, so the three solid pixels and
  // one empty one fill the first row of four.
  EXPECT_EQ(std::vector<uint8_t>(masked.Mask(0), masked.Mask(0) + 8), (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 0}));
}

TEST_F(VectorSpriteTest, CollisionShape) {
  SVectorWriterItem line = VectorWriter_Rectangle(4, 0, 0, 10, 10, 0xFFFFFFFFu);
  line.subShapes[0].meshes[0].fill = -1;  // a mesh without fill is never hit
  SVectorWriterItem bitmap;
  bitmap.type = 2, bitmap.id = 5;
  const Bytes bytes =
      VectorWriter_Write(VectorWriter_Sprite({VectorWriter_Rectangle(3, 0, 0, 10, 10, 0xFFFFFFFFu), line, bitmap}, 10, 10));
  CSprite sprite;
  ASSERT_TRUE(sprite.LoadSWF(bytes.data(), bytes.size(), 0, 0));
  // x to yscale place the sprite, with the angle in degrees; px and py are the point tested, in
  // the same space as x and y.
  struct Case {
    const char* what;
    int32_t id;
    float x, y, angle, xscale, yscale, px, py;
    bool hit;
  };
  // The point is judged in the shape's own space. At scale 2, 15 corresponds to 7.5, inside the 10
  // pixel side. With y pointing down, a quarter turn moves the square to y from -10 to 0, so 5, -5
  // hits and 5, 5 misses.
  const Case cases[] = {
      {"inside", 3, 0, 0, 0, 1, 1, 5, 5, true},
      {"outside", 3, 0, 0, 0, 1, 1, 12, 5, false},
      {"moved", 3, 100, 50, 0, 1, 1, 105, 55, true},
      {"scaled twice", 3, 0, 0, 0, 2, 2, 15, 15, true},
      {"rotated a quarter", 3, 0, 0, 90, 1, 1, 5, -5, true},
      {"rotated, where it was", 3, 0, 0, 90, 1, 1, 5, 5, false},
      {"no such id", 8, 0, 0, 0, 1, 1, 5, 5, false},
      {"no fill", 4, 0, 0, 0, 1, 1, 5, 5, false},
      {"a bitmap item", 5, 0, 0, 0, 1, 1, 5, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sprite.CollisionShape(c.id, c.x, c.y, c.angle, c.xscale, c.yscale, c.px, c.py), c.hit) << c.what;
  // A sprite that has loaded no vector data must answer false for a shape id instead of reaching
  // for missing data.
  CSprite bitmapSprite;
  EXPECT_FALSE(bitmapSprite.CollisionShape(3, 0, 0, 0, 1, 1, 5, 5));
}

// Damaged data is refused whole: the reader answers false, the sprite
// keeps what it had, and no texture is left behind.
TEST_F(VectorSpriteTest, DamagedDataIsRefused) {
  const SVectorWriterSprite good = FullShape(8);
  struct Case {
    const char* what;
    std::function<Bytes()> make;
  };
  // Damages the structure before it is written, unlike PutU32, which alters finished bytes. The
  // returned lambda holds its own copy of change, because it runs in the loop below, long after
  // this call has returned.
  auto written = [](const std::function<void(SVectorWriterSprite&)>& change) {
    return [change] {
      SVectorWriterSprite s = FullShape(8);
      change(s);
      return VectorWriter_Write(s);
    };
  };
  // Builds a version 7 file with one bitmap item. The cases miss by a little: index 2 with a
  // palette of two entries, or 12 raw bytes where 2 x 2 pixels need 16. The oversized 16388 x 1
  // image has enough bytes, so its size alone is at fault.
  auto oldBitmap = [](int32_t kind, Bytes b1, Bytes b2, Bytes b3, int32_t width = 2, int32_t height = 2) {
    return [=] {
      SVectorWriterSprite s;
      s.version = 7;
      SVectorWriterItem item;
      item.type = 2, item.bitmapKind = kind, item.width = width, item.height = height;
      item.block1 = b1, item.block2 = b2, item.block3 = b3;
      SVectorWriterFill gradient;  // made before the refusal would leak
      gradient.type = 2;
      SVectorWriterItem shape = VectorWriter_Rectangle(1, 0, 0, 1, 1, 0);
      shape.subShapes[0].fills.push_back(gradient);
      // The shape comes first, so its gradient is read before the faulty bitmap. Swapping the two
      // would weaken the texture count check at the end of the loop.
      s.items = {shape, item};
      return VectorWriter_Write(s);
    };
  };
  Bytes truncatedAlpha(64);
  uLongf packed = truncatedAlpha.size();
  const Bytes alpha(4, 0x55);
  compress(truncatedAlpha.data(), &packed, alpha.data(), alpha.size());
  // A zlib stream ends with a four byte checksum. Dropping three bytes cuts into it, so
  // decompression cannot reach a proper end even if the four alpha values come out.
  truncatedAlpha.resize(packed - 3);
  // The index cases use the first value out of range, to catch a bound that is off by one:
  // triangle index 4 with four points, line triangle index 3 with three line points, style 1 or
  // item 1 where 0 is the last.
  const Case cases[] = {
      {"item count too large", [] {
         Bytes b = VectorWriter_Write(FullShape(8));
         // The head takes eight bytes in version 8, the marked word and the version, so the item
         // count sits at byte 8.
         PutU32(b, 8, 0x10000000);
         return b;
       }},
      {"sub-shape count too large", [] {
         Bytes b = VectorWriter_Write(FullShape(8));
         PutU32(b, 36, 0x7FFFFFFF);
         return b;
       }},
      {"a triangle past the points", written([](auto& s) { s.items[0].subShapes[0].meshes[0].triangles[4] = 4; })},
      {"a line triangle past the line points",
       written([](auto& s) { s.items[0].subShapes[0].meshes[0].lineTriangles[0] = 3; })},
      {"a fringe edge past the vectors", written([](auto& s) {
         // Four numbers are two vectors, while the rectangle's fringe has four. The case below
         // errs the other way: ten numbers are five vectors for four points.
         s.items[0].subShapes[0].meshes[0].fringeVectors.resize(4);
       })},
      {"more fringe vectors than points", written([](auto& s) {
         s.items[0].subShapes[0].meshes[0].fringeVectors.resize(10, 0);
       })},
      {"a fill style past the styles", written([](auto& s) { s.items[0].subShapes[0].meshes[0].fill = 1; })},
      {"a line style past the styles", written([](auto& s) { s.items[0].subShapes[0].meshes[0].line = 1; })},
      {"an instance past the items", written([](auto& s) { s.frames[0].instances[0].item = 1; })},
      {"a negative instance item", written([](auto& s) { s.frames[0].instances[0].item = -1; })},
      {"a gradient ratio past 255", written([](auto& s) {
         SVectorWriterFill g;
         g.type = 2;
         g.stops = {{256, 0}};
         s.items[0].subShapes[0].fills.push_back(g);
       })},
      {"mask runs past the mask", written([](auto& s) {
         s.maskWidth = 2, s.maskHeight = 2;
         // Two solid and three empty pixels make five, one more than the 2 x 2 mask holds.
         s.masks = {{0x81, 0x02}};
       })},
      {"an empty mask size", written([](auto& s) { s.masks = {{0x00}}; })},
      {"masks larger than an image together", written([](auto& s) {
         // Each mask would unpack to 64 Mi pixels, so five ask for 320 Mi from a file with a
         // single run byte for each.
         s.maskWidth = 8192, s.maskHeight = 8192;
         s.masks.assign(5, {0x80});
       })},
      {"a palette index past the palette", oldBitmap(5, {0, 1, 0, 0, 2, 0, 0, 0}, {}, {1, 2, 3, 4, 5, 6, 7, 8})},
      {"palette indices short of the image", oldBitmap(8, {0, 0, 0, 0}, {}, {1, 2, 3, 4})},
      {"raw pixels short of the image", oldBitmap(6, Bytes(12, 9), {}, {})},
      {"a truncated alpha plane", oldBitmap(2, kJpeg, truncatedAlpha, {})},
      {"an alpha plane of other bytes", oldBitmap(2, kJpeg, {1, 2, 3, 4, 5, 6}, {})},
      // Sizes whose rows would be walked without a byte read.
      {"a palette image of no width and the most rows", oldBitmap(5, {}, {}, {1, 2, 3, 4}, 0, INT32_MAX)},
      {"a palette image of no height", oldBitmap(8, {0, 0, 0, 0}, {}, {1, 2, 3, 4}, 4, 0)},
      {"a raw image of no width", oldBitmap(6, {}, {}, {}, 0, 1 << 20)},
      {"a side past the image limits", oldBitmap(9, Bytes(16388 * 4, 1), {}, {}, 16388, 1)},
      {"a bitmap of a negative size", [] {
         SVectorWriterSprite s;
         SVectorWriterItem item;
         item.type = 2, item.width = -4, item.height = 2;
         s.items = {item};
         return VectorWriter_Write(s);
       }},
  };
  const Bytes goodBytes = VectorWriter_Write(good);
  const int32_t before = UsedTextures();
  for (const Case& c : cases) {
    const Bytes bytes = c.make();
    CSprite sprite;
    // Good data goes in first so that the refused load has something to destroy. The second call
    // passes origin 5, 5; finding 0 afterwards shows that the origin was not set before the data
    // was checked.
    ASSERT_TRUE(sprite.LoadSWF(goodBytes.data(), goodBytes.size(), 0, 0));
    EXPECT_FALSE(sprite.LoadSWF(bytes.data(), bytes.size(), 5, 5)) << c.what;
    EXPECT_EQ(sprite.m_xOrigin, 0) << c.what;
    EXPECT_EQ(sprite.m_vector->items.size(), 1u) << c.what;
    // Freed by hand so that the count is taken without this sprite's own data; what remains above
    // before would be left over from the refused load.
    sprite.FreeSWF();
    EXPECT_EQ(UsedTextures(), before) << c.what;
  }
  // Every strict prefix of good data is short of something.
  for (size_t n = 0; n < goodBytes.size(); ++n) {
    // A fresh object for each length, from no bytes up to one byte short of the whole.
    SVectorData data;
    EXPECT_FALSE(Read(Bytes(goodBytes.begin(), goodBytes.begin() + long(n)), data)) << n;
  }
  SVectorData data;
  // Reading the full bytes must succeed, which shows that the prefixes failed for their length and
  // not for some other fault in the data.
  EXPECT_TRUE(Read(goodBytes, data));
}

}  }  // namespace
