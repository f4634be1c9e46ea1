// Platform bitmaps and 32-bit bitmaps: their arithmetic as one table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "rendering/bitmap.h"
#include "rendering/bitmap32.h"

namespace { namespace VANTOR_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// A BMP file (bottom-up rows as in the file) with an optional colour table.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, const Bytes& rows, const Bytes& table = {}) {
  // The header is 54 bytes, 14 for the file and 40 for the image, and the vector starts zeroed, so
  // fields not set below read as 0. Rows are appended as given: the caller pads each to a multiple
  // of 4 bytes.
  Bytes file(54 + table.size());
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
  file[0] = 'B';
  file[1] = 'M';
  u32(2, uint32_t(54 + table.size() + rows.size()));
  u32(10, uint32_t(54 + table.size()));
  u32(14, 40);
  u32(18, uint32_t(width));
  u32(22, uint32_t(height));
  file[26] = 1;
  std::memcpy(&file[28], &bits, 2);
  u32(46, uint32_t(table.size() / 4));
  // Without a table the file is exactly 54 bytes long here, so indexing byte 54 would be out of
  // range.
  if (!table.empty()) std::memcpy(&file[54], table.data(), table.size());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

// Returns the bitmap whether or not the load worked; a refused file shows as null Pixels().
std::unique_ptr<TBitmap> Load(const Bytes& file) {
  CStream stream;
  uint8_t* copy = static_cast<uint8_t*>(MemoryManager::Alloc(file.size(), __FILE__, __LINE__, false));
  std::memcpy(copy, file.data(), file.size());
  stream.Attach(copy, int64_t(file.size()));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(stream);
  return bitmap;
}

// The count is in bytes, not pixels, and is not checked against the row. Stepping by RowSize()
// skips the padding of earlier rows.
Bytes RowBytes(const TBitmap& b, int32_t row, int32_t count) {
  const uint8_t* at = b.Pixels() + size_t(row) * b.RowSize();
  return Bytes(at, at + count);
}

// Only the low byte of each pixel is taken, the first pixel ending highest: 00, 40, 80, BF pack to
// 0x004080BF. It stops at 8 pixels because a ninth would push the first out of the 64 bits.
uint64_t PixelsOf(const CBitmap32& b) {  // up to 8 pixels' alpha-and-red bytes as one number for the table
  uint64_t out = 0;
  for (int32_t i = 0; i < b.GetWidth() * b.GetHeight() && i < 8; ++i) out = out << 8 | (b.Pixels()[i] & 0xFF);
  return out;
}

TEST(Bitmap, ArithmeticTable) {
  struct Row {
    std::string what;
    int64_t got, expected;
  };
  std::vector<Row> rows;
  // Results are gathered here and compared at the end of the test. Everything is held as int64_t,
  // so conditions are entered as 1 or 0.
  auto check = [&](std::string what, int64_t got, int64_t expected) { rows.push_back({std::move(what), got, expected}); };

  // Row sizes: the BMP stride rounded up to 4 bytes.
  check("24-bit, 10 wide", Bitmap_RowSize(10, kPixel24), 32);
  check("32-bit, 10 wide", Bitmap_RowSize(10, kPixel32), 40);
  // 33 pixels of one bit need 5 bytes, which round up to 8.
  check("1-bit, 33 wide", Bitmap_RowSize(33, kPixel1), 8);
  check("15-bit counts as 16", Bitmap_RowSize(5, kPixel15), 12);
  check("8-bit, 7 wide", Bitmap_RowSize(7, kPixel8), 8);

  // Scan lines of a new 4 x 4 bitmap.
  TBitmap fresh;
  fresh.SetWidth(4);
  fresh.SetHeight(4);
  uint8_t* row3 = nullptr;
  int32_t stride = 0;
  // The call gives three answers: row 0 as its result, the requested row in row3 and the stride.
  // Row 3 lies 3 * 16 = 48 bytes on.
  uint8_t* row0 = fresh.ScanLine(3, row3, stride);
  check("scan line returns row 0", row0 == fresh.Pixels(), 1);
  check("row 3 at row 0 + 48", row3 - row0, 48);
  check("stride", stride, 16);
  // Marks a byte before the format changes, so that the check below can tell whether the pixels
  // survive while the row shrinks from 4 * 4 to 4 * 3 bytes.
  row0[0] = 0xAB;
  fresh.SetPixelFormat(kPixel24);
  check("format change: row size", fresh.RowSize(), 12);
  check("format change: pixels kept", fresh.Pixels()[0], 0xAB);

  // Bottom-up files: the file's last row becomes row 0; 8-bit becomes 32-bit.
  const auto rgb = Load(Bmp(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  check("24-bit row 0 is the file's last", RowBytes(*rgb, 0, 6) == Bytes{7, 8, 9, 10, 11, 12}, 1);
  check("24-bit row 1", RowBytes(*rgb, 1, 6) == Bytes{1, 2, 3, 4, 5, 6}, 1);
  // Three one-byte indices padded to 4, and a table of two 4-byte entries. Alpha comes out as 255
  // although the table's fourth bytes are 0.
  const auto indexed = Load(Bmp(3, 1, 8, {1, 0, 5, 0}, {10, 20, 30, 0, 40, 50, 60, 0}));
  check("8-bit to 32-bit format", indexed->GetPixelFormat(), kPixel32);
  check("8-bit through the table (index 5 past it: black)",
        RowBytes(*indexed, 0, 12) == Bytes{40, 50, 60, 255, 10, 20, 30, 255, 0, 0, 0, 255}, 1);
  const auto notBmp = Load({'P', 'K', 3, 4, 5, 6});
  check("not a BMP stays empty", notBmp->Pixels() == nullptr, 1);
  // The header promises 100 rows of 300 bytes but only 3 bytes follow; the result is no pixels at
  // all rather than a partly filled picture.
  const auto cut = Load(Bmp(100, 100, 24, {1, 2, 3}));
  check("pixels past the file's end: empty", cut->Pixels() == nullptr, 1);

  // Image lists hold one frame.
  const uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::unique_ptr<TImageList> list(TImageList::Create(frame, 2, 1));
  // The frame is a bitmap of its own that the caller must delete, hence the unique_ptr.
  std::unique_ptr<TBitmap> first(list->GetFrame(0));
  check("frame count", list->GetFrameCount(), 1);
  check("frame 1 of one", list->GetFrame(1) == nullptr, 1);
  check("frame 0 pixels", RowBytes(*first, 0, 8) == Bytes(frame, frame + 8), 1);

  // 32-bit bitmaps.
  CBitmap32 filled;
  // A width of 0 is raised to 1 while the height stays 5, so the packed size below is 1 * 10 + 5 =
  // 15.
  filled.InitFilled(0, 5, 0x0000FF);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(filled.Pixels());
  check("filled 0 x 5 is 1 wide", filled.GetWidth() * 10 + filled.GetHeight(), 15);
  // The first byte is widened to unsigned before the shift; as an int, FF << 24 would not fit, and
  // the sum could turn negative in the table.
  check("filled bytes FF 00 00 FF", uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3], 0xFF0000FF);

  CBitmap32 gradient;
  // Pixel x takes x / width of the way: 255 * x / 4 gives 0, 63.75, 127.5 and 191.25, rounded to
  // 00, 40, 80 and BF.
  gradient.InitGradient(4, 1, 0x000000, 0xFFFFFF, 0);
  check("horizontal gradient reds", PixelsOf(gradient), 0x004080BF);
  check("gradient opaque", gradient.Pixel(3, 0) >> 24, 255);
  gradient.InitGradient(1, 4, 0x000000, 0x0000FF, 1);
  check("vertical never reaches colour 2", gradient.Pixel(0, 3) & 0xFF, 191);
  // Kind 4 rises to the middle and falls again in steps of 2/5: 0, 102, 204, 102, 0. The peak
  // stays below 255.
  gradient.InitGradient(5, 1, 0x000000, 0x0000FF, 4);
  check("double horizontal", PixelsOf(gradient), 0x0066CC6600);
  gradient.InitGradient(4, 4, 0x000000, 0x0000FF, 2);
  check("rectangle: border and inside", (gradient.Pixel(0, 0) & 0xFF) << 8 | (gradient.Pixel(1, 1) & 0xFF), 0x0080);
  // Half of 6 gives three steps, and the innermost is 2/3 of the way: 170, or AA.
  gradient.InitGradient(6, 6, 0x000000, 0x0000FF, 3);
  check("ellipse: corner outside, centre innermost step", (gradient.Pixel(0, 0) & 0xFF) << 8 | (gradient.Pixel(3, 3) & 0xFF),
        0x00AA);
  gradient.InitGradient(2, 1, 0x123456, 0x654321, 9);
  check("unknown kind is opaque black", gradient.Pixel(1, 0), 0xFF000000);

  CBitmap32 clear;
  clear.InitFilled(8, 8, 0);
  int32_t length;
  // A filled bitmap is opaque, so its alpha has to be cleared by hand to get one with nothing
  // visible.
  std::memset(clear.GetData(length), 0, 8 * 8 * 4);
  SOpaqueBounds bounds = clear.GetOpaqueBounds();
  // With no visible pixel, left and top stay at the last index, 7, and right and bottom at 0, so
  // left > right means nothing was found.
  check("empty 8 x 8 bounds", bounds.left << 24 | bounds.top << 16 | bounds.right << 8 | bounds.bottom, 0x07070000);
  // The index is y * 8 + x, so the two pixels are (2, 5) and (4, 6). An alpha of 1 already counts,
  // and right and bottom are inclusive.
  clear.GetData(length)[5 * 8 + 2] = 0x01000000;
  clear.GetData(length)[6 * 8 + 4] = 0x80000000;
  bounds = clear.GetOpaqueBounds();
  check("bounds of two pixels", bounds.left << 24 | bounds.top << 16 | bounds.right << 8 | bounds.bottom, 0x02050406);

  CBitmap32 small;
  small.InitGradient(2, 2, 0x000000, 0x0000FF, 0);  // reds 0, 128 in both rows
  small.Resize(4, 4);
  check("resize 2 x 2 to 4 x 4 repeats in blocks", PixelsOf(small), 0x00008080'00008080);
  CBitmap32 part;
  part.InitSubRect(small, 1, 1, 3, 3);
  check("sub-rectangle inside", part.IsValid() && part.Pixel(0, 0) == small.Pixel(1, 1), 1);
  // 1 + 4 passes the width of 4. The failed call also drops the picture held from the call before,
  // leaving width 0.
  part.InitSubRect(small, 1, 1, 4, 3);
  check("sub-rectangle one too wide", part.IsValid() || part.GetWidth() != 0, 0);

  // Background removal: the bottom-left colour goes, and takes its
  // neighbour's colour bytes; smoothing takes 32 of alpha per transparent neighbour.
  TBitmap strip;
  strip.SetPixelFormat(kPixel24);
  strip.SetWidth(3);
  strip.SetHeight(1);
  uint8_t* line = nullptr;
  strip.ScanLine(0, line, stride);
  const uint8_t stripBytes[9] = {9, 9, 9, 200, 100, 50, 9, 9, 9};
  std::memcpy(line, stripBytes, 9);
  CBitmap32 removed;
  removed.InitFromBitmap(&strip, true, false);
  check("background pixel transparent with its right neighbour's colour", removed.Pixel(0, 0), 0x003264C8);
  check("kept pixel", removed.Pixel(1, 0), 0xFF3264C8);
  check("last pixel takes its left neighbour", removed.Pixel(2, 0), 0x003264C8);
  // The middle pixel has a transparent pixel on each side, so it loses 2 * 32 from 255 and keeps
  // 191.
  removed.InitFromBitmap(&strip, true, true);
  check("smoothed: two transparent neighbours", removed.Pixel(1, 0) >> 24, 255 - 64);
  removed.InitFromImage(&strip, false, false, true);
  check("24-bit with keepAlpha is invalid", removed.IsValid(), 0);

  CBitmap32 alpha, mask;
  alpha.InitFilled(2, 1, 0xFFFFFF);
  // The mask's size differs from the target's 2 x 1, and its colour bytes, not its alpha, supply
  // the new alpha.
  mask.InitFilled(3, 3, 0x302010);  // mean 0x20
  alpha.SetAlphaFrom(&mask);
  check("alpha from the other's mean", alpha.Pixel(1, 0), 0x20FFFFFF);

  std::unique_ptr<TBitmap> exported(alpha.CreateTBitmap());
  CBitmap32 back;
  back.InitFromBitmap32(exported.get(), false, false);
  check("through a TBitmap and back", back.Pixel(0, 0) == alpha.Pixel(0, 0) && back.GetWidth() == 2, 1);

  // EXPECT rather than ASSERT, so one wrong row does not hide the others.
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
}

}  }  // namespace
