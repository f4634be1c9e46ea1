// The decoders on files written by an independent encoder
// (tests/rendering/image_fixtures.py: PNG and GIF byte by byte, JPEG by ImageMagick).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture_streams.h"
#include "e2e/run_vantor.h"
#include "foundation/memory.h"
#include "rendering/image_decode.h"
#include "test_python.h"

namespace { namespace VANTOR_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// The fixture files are written once for the whole suite into a temporary folder, and the tests
// only read them. The PNG decoder keeps its last image between calls, so TearDown releases it;
// otherwise the next test could be given this one's pixels.
class ImageDecode : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Folder = new CTempFolder;
    const std::string command = std::string(TestPython()) + " " VANTOR_SOURCE_DIR "/tests/rendering/image_fixtures.py " +
                                s_Folder->Path();
    // The script's exit status is the only sign that the files were written, so a missing tool is
    // reported here and not as a decoder fault.
    ASSERT_EQ(std::system(command.c_str()), 0) << "the fixture writer (python3 and ImageMagick) failed";
  }
  static void TearDownTestSuite() {
    delete s_Folder;
    s_Folder = nullptr;
  }
  void TearDown() override { PNG_FreeDecoded(); }

  static Bytes File(const std::string& name) {
    const std::string text = ReadText(s_Folder->File(name));
    return Bytes(text.begin(), text.end());
  }

  // PNG pixels of a fixture (the decoded image is released by TearDown).
  static Bytes Png(const std::string& name, int32_t& width, int32_t& height, bool reduce = false) {
    const Bytes data = File(name);
    // Without this the decoder would answer with the image it already holds, whatever data it is
    // given.
    PNG_FreeDecoded();
    const uint8_t* pixels = PNG_Decode(data.data(), data.size(), width, height, reduce);
    // An empty result stands for no image; the sizes are then not used for copying.
    if (!pixels) return {};
    return Bytes(pixels, pixels + size_t(width) * size_t(height) * 4);
  }

  using Decoder = uint8_t* (*)(const uint8_t*, size_t, int32_t&, int32_t&);
  // For the JPEG and GIF decoders, which hand their buffer to the caller: the pixels are copied
  // out and the buffer goes back to MemoryManager, the allocator it came from.
  static Bytes Owned(Decoder decode, const Bytes& data, int32_t& width, int32_t& height) {
    uint8_t* pixels = decode(data.data(), data.size(), width, height);
    if (!pixels) return {};
    Bytes out(pixels, pixels + size_t(width) * size_t(height) * 4);
    MemoryManager::Free(pixels);
    return out;
  }

  static CTempFolder* s_Folder;
};
CTempFolder* ImageDecode::s_Folder = nullptr;

TEST_F(ImageDecode, PngFormsBecomeEightBitRgba) {
  struct Case {
    const char* file;
    int32_t width, height;
    Bytes pixels;
  };
  // Each form ends as four bytes per pixel. Forms without transparency get alpha 255, and 4-bit
  // greys widen by a factor of 17, so 3 becomes 0x33 and 12 becomes 0xCC.
  const Case cases[] = {
      {"palette_trns.png", 3, 1, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},  // 2-bit indices; tRNS covers two
      {"palette.png", 2, 1, {10, 20, 30, 255, 40, 50, 60, 255}},
      {"grey.png", 3, 1, {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
      {"grey4.png", 2, 1, {0x33, 0x33, 0x33, 255, 0xCC, 0xCC, 0xCC, 255}},
      {"grey_alpha.png", 2, 1, {50, 50, 50, 200, 100, 100, 100, 0}},
      {"rgb.png", 2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
      {"rgba.png", 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"rgba16.png", 2, 1, {10, 20, 30, 255, 200, 100, 50, 0}},
  };
  for (const Case& c : cases) {
    int32_t width = 0, height = 0;
    EXPECT_EQ(Png(c.file, width, height), c.pixels) << c.file;
    EXPECT_EQ(width, c.width) << c.file;
    EXPECT_EQ(height, c.height) << c.file;
    const Bytes data = File(c.file);
    EXPECT_TRUE(PNG_GetSize(data.data(), data.size(), width, height)) << c.file;
    // Folds both sizes into one number, 3 x 1 giving 3001; this is unambiguous while heights stay
    // below 1000.
    EXPECT_EQ(width * 1000 + height, c.width * 1000 + c.height) << c.file;
  }
}

TEST_F(ImageDecode, PngKeepsOneImageAndReducesPages) {
  const Bytes page = File("page.png"), other = File("rgba.png");
  int32_t width = 0, height = 0;
  const uint8_t* first = PNG_Decode(page.data(), page.size(), width, height, false);
  ASSERT_NE(first, nullptr);
  // The second call gets different data but must return the same pointer, and the size of the kept
  // page as well: 256 wide, where rgba.png is 2.
  EXPECT_EQ(PNG_Decode(other.data(), other.size(), width, height, false), first) << "the kept image is answered";
  EXPECT_EQ(width, 256);
  PNG_FreeDecoded();

  for (int32_t scale : {1, 2, 4}) {
    Texture_GlobalScale = scale;
    for (bool reduce : {false, true}) {
      // The global scale counts only when reduction is asked for; without it the page keeps its
      // full size at any scale.
      const int32_t factor = reduce ? scale : 1;
      const Bytes pixels = Png("page.png", width, height, reduce);
      ASSERT_EQ(width, 256 / factor) << scale << reduce;
      ASSERT_EQ(height, 128 / factor) << scale << reduce;
      // Source pixel (x, y) is (x, y, (x + y) & 255, 255); the box means of
      // one halving are exact whole numbers here except blue at the wrap.
      const int32_t x = 37 % width, y = 21 % height;
      const uint8_t* pixel = &pixels[(size_t(y) * width + x) * 4];
      // Reduced pixels hold the mean of their source box, cut to a whole number. At factor 4,
      // column 37 covers source columns 148 to 151, whose mean is 149.5, and the formula gives 148
      // + 3 / 2 = 149.
      EXPECT_EQ(pixel[0], x * factor + (factor - 1) / 2) << scale << reduce;
      EXPECT_EQ(pixel[1], y * factor + (factor - 1) / 2) << scale << reduce;
      EXPECT_EQ(pixel[3], 255);
    }
  }
  // The scale is global, so it goes back to 1 for the tests that follow.
  Texture_GlobalScale = 1;

  // A 3 x 3 image halved once is the mean of its top-left 2 x 2 block.
  uint8_t square[9 * 4];
  // The largest value is 35 * 7 = 245, so nothing wraps and each byte is distinct.
  for (int i = 0; i < 36; ++i) square[i] = uint8_t(i * 7);
  uint8_t out[4];
  // The odd third row and column are left out. A source row is 12 bytes, so for the first channel
  // the block is bytes 0, 4, 12 and 16, holding 0, 28, 84 and 112, with mean 56.
  PNG_Downsample2x2(1, 1, out, 3, 3, square);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(out[c], (square[c] + square[4 + c] + square[12 + c] + square[16 + c]) / 4) << c;
}

TEST_F(ImageDecode, JpegWithinItsError) {
  int32_t width = 0, height = 0;
  const Bytes grey = Owned(JPEG_DecodeToRGBA, File("grey.jpg"), width, height);
  // Checked first because the loops below index by it: 16 x 16 pixels of four bytes.
  ASSERT_EQ(grey.size(), 16u * 16 * 4);
  for (size_t i = 0; i < grey.size(); i += 4) {
    EXPECT_NEAR(grey[i], 100, 2);
    EXPECT_EQ(grey[i + 1], grey[i]);
    EXPECT_EQ(grey[i + 2], grey[i]);
    ASSERT_EQ(grey[i + 3], 255);
  }
  const Bytes colour = Owned(JPEG_DecodeToRGBA, File("colour.jpg"), width, height);
  ASSERT_EQ(width * 1000 + height, 16016);
  // Columns 2 and 13 lie well away from the middle, where lossy coding can blend the two colours.
  const struct {
    int32_t x;
    int r, g, b;
  } halves[] = {{2, 200, 40, 90}, {13, 30, 160, 220}};
  for (const auto& half : halves) {
    for (int32_t y : {0, 7, 15}) {
      const uint8_t* pixel = &colour[(size_t(y) * 16 + half.x) * 4];
      EXPECT_NEAR(pixel[0], half.r, 6) << half.x << "," << y;
      EXPECT_NEAR(pixel[1], half.g, 6) << half.x << "," << y;
      EXPECT_NEAR(pixel[2], half.b, 6) << half.x << "," << y;
      EXPECT_EQ(pixel[3], 255);
    }
  }
}

TEST_F(ImageDecode, GifFirstImageOnItsCanvas) {
  // Rebuilds a colour map entry as an opaque pixel; colour(2) is 60, 195, 20. The formula stays
  // within a byte up to index 8.
  auto colour = [](int i) -> Bytes { return {uint8_t(i * 30), uint8_t(255 - i * 30), uint8_t(i * 10), 255}; };
  const Bytes clear = {0, 0, 0, 0};
  auto join = [](std::initializer_list<Bytes> pixels) {
    Bytes out;
    for (const Bytes& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* file;
    int32_t width, height;
    Bytes pixels;
  };
  // Transparent pixels and canvas outside the image both come out as four zero bytes. In
  // smaller.gif a 2 x 2 image sits at (1, 1) on a 4 x 3 canvas. Interlaced GIF stores five rows in
  // the order 0, 4, 2, 1, 3, and the decoder has to put them back in sequence.
  const Case cases[] = {
      {"transparent.gif", 4, 2,
       join({colour(0), clear, colour(2), clear, colour(7), colour(1), clear, colour(3)})},
      {"smaller.gif", 4, 3,
       join({clear, clear, clear, clear, clear, colour(1), colour(2), clear, clear, colour(3), colour(4), clear})},
      // A local map of two entries only; index 3 lies outside it.
      {"local.gif", 3, 1, {4, 5, 6, 255, 1, 2, 3, 255, 0, 0, 0, 0}},
      {"interlaced.gif", 1, 5, join({colour(0), colour(1), colour(2), colour(3), colour(4)})},
  };
  for (const Case& c : cases) {
    int32_t width = 0, height = 0;
    EXPECT_EQ(Owned(GIF_DecodeToRGBA, File(c.file), width, height), c.pixels) << c.file;
    EXPECT_EQ(width * 1000 + height, c.width * 1000 + c.height) << c.file;
  }
  int32_t width = 0, height = 0;
  EXPECT_TRUE(Owned(GIF_DecodeToRGBA, File("no_map.gif"), width, height).empty()) << "no colour map, no image";
}

// Damaged files: every truncation gives no image, byte flips and hostile
// sizes give no image or a sane one, and the process goes on (the sanitizer
// build checks that nothing is read or written out of bounds).
TEST_F(ImageDecode, DamagedFilesGiveNoImage) {
  enum Kind { kPng, kJpeg, kGif };
  // Says whether the data gave an image and frees it at once. The kept PNG is dropped before and
  // after, or the intact file's image would answer for the damaged ones.
  auto decode = [](Kind kind, const Bytes& data, int32_t& width, int32_t& height) -> bool {
    if (kind == kPng) {
      PNG_FreeDecoded();
      int32_t w = 0, h = 0;
      const bool sized = PNG_GetSize(data.data(), data.size(), w, h);
      const bool decoded = PNG_Decode(data.data(), data.size(), width, height, false) != nullptr;
      PNG_FreeDecoded();
      // A PNG that decodes must also report a size. The reverse need not hold, since the size
      // stands in the header and the damage may come later.
      EXPECT_TRUE(sized || !decoded);
      return decoded;
    }
    uint8_t* pixels = (kind == kJpeg ? JPEG_DecodeToRGBA : GIF_DecodeToRGBA)(data.data(), data.size(), width, height);
    MemoryManager::Free(pixels);
    return pixels != nullptr;
  };
  // A GIF ends in a one-byte trailer after the image data, so losing just that byte may still
  // leave a complete picture.
  const struct {
    const char* file;
    Kind kind;
    size_t intactTail;  // bytes at the end a decoder may do without
  } files[] = {{"rgba.png", kPng, 0}, {"palette_trns.png", kPng, 0}, {"page.png", kPng, 0},
               {"colour.jpg", kJpeg, 0}, {"grey.jpg", kJpeg, 0}, {"transparent.gif", kGif, 1},
               {"smaller.gif", kGif, 1}, {"interlaced.gif", kGif, 1}};
  Captured([&] {
    for (const auto& f : files) {
      const Bytes whole = File(f.file);
      int32_t width = 0, height = 0;
      ASSERT_TRUE(decode(f.kind, whole, width, height)) << f.file;
      // Cuts at 8 and 33 fall on PNG boundaries: the signature is 8 bytes, and the header chunk
      // after it takes 25 more.
      for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(20), size_t(33), whole.size() / 2,
                            whole.size() - 2, whole.size() - 1}) {
        // Skips cuts that lose no more than the dispensable tail, and fixed lengths that reach
        // past the end of a small file.
        if (length + f.intactTail >= whole.size()) continue;
        const Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(length));
        EXPECT_FALSE(decode(f.kind, cut, width, height)) << f.file << " cut at " << length;
      }
      // A fixed seed gives the same damage on every run, so a failure can be repeated.
      uint32_t seed = 12345;
      for (int trial = 0; trial < 200; ++trial) {
        Bytes damaged = whole;
        for (int flips = 0; flips < 1 + trial % 4; ++flips) {
          seed = seed * 1664525u + 1013904223u;
          // The mask runs from 1 to 255 and is never 0, so each step really changes its byte.
          damaged[(seed >> 8) % damaged.size()] ^= uint8_t(1 + (seed >> 24) % 255);
        }
        if (decode(f.kind, damaged, width, height)) {
          // Damage may go unnoticed by a decoder, so an image is allowed if its size is plausible.
          // The product is taken in 64 bits so that large sizes cannot wrap below the limit.
          EXPECT_TRUE(width > 0 && height > 0 && uint64_t(width) * height <= kImageMaxPixels) << f.file;
        }
      }
    }
  });

  // Sizes far beyond what any decoder takes, written into otherwise sound headers.
  Bytes png = File("rgba.png");
  const uint8_t huge[8] = {0x00, 0x0F, 0x42, 0x40, 0x00, 0x0F, 0x42, 0x40};  // 1000000 x 1000000
  std::memcpy(&png[16], huge, 8);
  Bytes jpeg = File("colour.jpg");
  // Finds the baseline frame header. After the two marker bytes come two of length and one of
  // precision, so height and width start at offset 5; the loop bound keeps all four bytes inside
  // the file.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      std::memset(&jpeg[i + 5], 0xFF, 4);  // 65535 x 65535
      break;
    }
  }
  Bytes gif = File("transparent.gif");
  // The screen width and height follow the six signature bytes.
  std::memset(&gif[6], 0xFF, 4);  // a 65535 x 65535 screen
  Captured([&] {
    int32_t width = 0, height = 0;
    EXPECT_FALSE(decode(kPng, png, width, height));
    EXPECT_FALSE(decode(kJpeg, jpeg, width, height));
    EXPECT_FALSE(decode(kGif, gif, width, height));
  });
}

TEST_F(ImageDecode, PngMessages) {
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
  int32_t width = 0, height = 0;
  const auto [out, err] = Captured([&] { EXPECT_EQ(PNG_Decode(text.data(), text.size(), width, height, false), nullptr); });
  EXPECT_EQ(out, "Not a PNG\nReadPNG :: a PNG error occured\n");
  // Both sizes are -1 after a failure: -1 * 1000 - 1 = -1001.
  EXPECT_EQ(width * 1000 + height, -1001);
  Bytes cut = File("rgba.png");
  // Twenty bytes end right after the width field, so the signature is intact but the height is
  // gone.
  cut.resize(20);
  const auto [sizeOut, sizeErr] = Captured([&] { EXPECT_FALSE(PNG_GetSize(cut.data(), cut.size(), width, height)); });
  EXPECT_EQ(sizeOut, "getTextureInfo :: a PNG error occured\n");
}

}  }  // namespace
