#include "drawing/vector_data.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/image_room.h"
#include "foundation/memory.h"
#include "rendering/image_decode.h"
#include "rendering/texture_table.h"

namespace {

// A cursor over the data that fails, and stays failed, at the first read
// past the end or the first check that does not hold.
class CVectorReader {
 public:
  CVectorReader(const uint8_t* data, size_t size, std::string& error) : m_Data(data), m_Size(size), m_Error(error) {}

  bool Ok() const { return m_Ok; }
  size_t Left() const { return m_Ok ? m_Size - m_Pos : 0; }
  bool Fail(const char* what) {
    if (m_Ok) {
      char text[160];
      std::snprintf(text, sizeof text, "%s (at byte %zu)", what, m_Pos);
      m_Error = text;
    }
    m_Ok = false;
    return false;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v;
    std::memcpy(&v, m_Data + m_Pos, 4);
    m_Pos += 4;
    return v;
  }
  int32_t I32() { return int32_t(U32()); }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
  }
  // A count of records of at least unit bytes each that the bytes left can hold.
  uint32_t Count(size_t unit, const char* what) {
    const uint32_t n = U32();
    if (m_Ok && uint64_t(n) * unit > Left()) {
      Fail(what);
      return 0;
    }
    return n;
  }
  const uint8_t* Bytes(size_t n) {
    if (!Need(n)) return nullptr;
    const uint8_t* at = m_Data + m_Pos;
    m_Pos += n;
    return at;
  }
  void Align4(size_t from) {
    const size_t used = m_Pos - from;
    if (used % 4) Bytes(4 - used % 4);
  }
  size_t Position() const { return m_Pos; }

 private:
  bool Need(size_t n) {
    if (!m_Ok) return false;
    if (n > m_Size - m_Pos) return Fail("the data ends early");
    return true;
  }
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
  bool m_Ok = true;
  std::string& m_Error;
};

// Reads count values of a kind: floats, or indices kept as 16 bits that
// must stay below limit.
void ReadFloats(CVectorReader& r, uint32_t count, std::vector<float>& out) {
  out.resize(count);
  for (uint32_t i = 0; i < count && r.Ok(); ++i) out[i] = r.F32();
}
void ReadIndices(CVectorReader& r, uint32_t count, uint32_t limit, std::vector<uint16_t>& out, const char* what) {
  out.resize(count);
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    const uint32_t v = r.U32();
    if (v >= limit || v > 0xFFFF) {
      r.Fail(what);
      return;
    }
    out[i] = uint16_t(v);
  }
}

void ReadMatrix(CVectorReader& r, float (&m)[16]) {
  float a[9];
  for (float& v : a) v = r.F32();
  // The first two rows of the 3 x 3 matrix (x' = a0 x + a1 y + a2,
  // y' = a3 x + a4 y + a5) as a row-vector 4x4 matrix.
  std::fill(std::begin(m), std::end(m), 0.0f);
  m[0] = a[0], m[4] = a[1], m[12] = a[2];
  m[1] = a[3], m[5] = a[4], m[13] = a[5];
  m[10] = 1, m[15] = 1;
}

uint32_t ReadColour(CVectorReader& r) { return r.U32(); }

// The size of a gradient's texture: 256 x 1 (linear), 64 x 64 (radial), none
// for other kinds.
void GradientSize(const SVectorFill& g, int32_t& width, int32_t& height) {
  width = height = 0;
  if (g.kind == 0) width = 256, height = 1;
  else if (g.kind == 1) width = height = 64;
}

bool ReadMesh(CVectorReader& r, int32_t version, const SVectorSubShape& sub, SVectorMesh& mesh) {
  r.U32();  // kept by the asset pipeline, not used
  mesh.fillStyle = r.I32();
  mesh.lineStyle = r.I32();
  uint32_t h[9] = {};
  const int words = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  for (int i = 0; i < words; ++i) h[i] = r.U32();
  if (!r.Ok()) return false;
  if (mesh.fillStyle >= 0 && uint32_t(mesh.fillStyle) >= sub.fills.size())
    return r.Fail("a mesh names a fill style past the sub-shape's");
  if (mesh.lineStyle >= 0 && uint32_t(mesh.lineStyle) >= sub.lineColours.size())
    return r.Fail("a mesh names a line style past the sub-shape's");
  const uint32_t points = h[0], edges = h[1], triangles = h[2], linePoints = h[3], lineTriangles = h[4];
  const uint32_t fringeEdges = h[5], fringeVectors = h[6], lineFringeEdges = h[7], lineFringeVectors = h[8];
  // Every count held against the bytes left before anything is sized by it.
  const uint64_t words64 = uint64_t(points) * 2 + uint64_t(edges) * 2 + uint64_t(triangles) * 3 +
                           uint64_t(linePoints) * 2 + uint64_t(lineTriangles) * 3 + uint64_t(fringeEdges) * 2 +
                           uint64_t(fringeVectors) * 2 + uint64_t(lineFringeEdges) * 2 +
                           uint64_t(lineFringeVectors) * 2;
  if (words64 * 4 > r.Left()) return r.Fail("a mesh's counts go past the data");
  if (fringeVectors > points || lineFringeVectors > linePoints)
    return r.Fail("a mesh has more fringe vectors than points");
  ReadFloats(r, points * 2, mesh.points);
  ReadIndices(r, edges * 2, points, mesh.edges, "an edge names a point past the mesh's");
  ReadIndices(r, triangles * 3, points, mesh.triangles, "a triangle names a point past the mesh's");
  ReadFloats(r, linePoints * 2, mesh.linePoints);
  ReadIndices(r, lineTriangles * 3, linePoints, mesh.lineTriangles, "a line triangle names a point past the mesh's");
  ReadIndices(r, fringeEdges * 2, fringeVectors, mesh.fringeEdges, "a fringe edge names a point without a vector");
  ReadFloats(r, fringeVectors * 2, mesh.fringeVectors);
  ReadIndices(r, lineFringeEdges * 2, lineFringeVectors, mesh.lineFringeEdges,
              "a line fringe edge names a point without a vector");
  ReadFloats(r, lineFringeVectors * 2, mesh.lineFringeVectors);
  return r.Ok();
}

// The image room of a texture of width x height, added to room; false (the
// reader failed, saying so) when the room refuses it.
bool TakeImageRoom(CVectorReader& r, const char* what, int32_t width, int32_t height, uint64_t& room) {
  const uint64_t bytes = ImageRoom_ForImage(width, height);
  if (!ImageRoom_Take(bytes)) {
    char message[96];
    std::snprintf(message, sizeof message, "Out of memory for a %s of %d x %d", what, width, height);
    return r.Fail(message);
  }
  room += bytes;
  return true;
}

// A gradient fill's texture is made once the whole data is read, but its
// room is taken here, as the fill is read: data whose gradients pass the room
// is refused at the one that passes it, before any texture is made for it.
bool ReadFill(CVectorReader& r, int32_t version, const std::vector<SVectorItem>& items, size_t earlier,
              SVectorFill& fill, uint64_t& room) {
  fill.type = r.I32();
  if (fill.type == SVectorFill::kSolid) {
    fill.colour = ReadColour(r);
  } else if (fill.type == SVectorFill::kGradient) {
    fill.kind = r.I32();
    if (version >= 8) fill.pageEntry = r.I32();
    if (fill.pageEntry < 0) fill.pageEntry = -1;
    ReadMatrix(r, fill.matrix);
    const uint32_t stops = r.Count(8, "a gradient's stop count goes past the data");
    fill.stops.resize(stops);
    for (SVectorStop& stop : fill.stops) {
      const uint32_t ratio = r.U32();
      stop.colour = ReadColour(r);
      if (r.Ok() && ratio > 255) return r.Fail("a gradient stop's ratio is past 255");
      stop.ratio = int32_t(ratio);
    }
    int32_t w = 0, h = 0;
    GradientSize(fill, w, h);
    if (r.Ok() && w > 0 && !TakeImageRoom(r, "vector gradient", w, h, room)) return false;
  } else if (fill.type == SVectorFill::kBitmap) {
    fill.kind = r.I32();
    fill.bitmapId = r.I32();
    ReadMatrix(r, fill.matrix);
    for (size_t i = 0; i < earlier; ++i)
      if (items[i].type == SVectorItem::kBitmap && items[i].id == fill.bitmapId) {
        fill.bitmapItem = int32_t(i);
        break;
      }
  }
  return r.Ok();
}

bool ReadShape(CVectorReader& r, int32_t version, const std::vector<SVectorItem>& items, size_t earlier,
               SVectorItem& item, uint64_t& room) {
  for (int i = 0; i < 4; ++i) r.U32();  // kept by the asset pipeline, not used
  const uint32_t subShapes = r.Count(12, "a shape's sub-shape count goes past the data");
  item.subShapes.resize(subShapes);
  for (SVectorSubShape& sub : item.subShapes) {
    const uint32_t fills = r.Count(4, "a fill style count goes past the data");
    const uint32_t lines = r.Count(0, "");
    const uint32_t meshes = r.Count(0, "");
    if (!r.Ok()) return false;
    if (uint64_t(lines) * 4 + uint64_t(fills) * 4 + uint64_t(meshes) * 32 > r.Left())
      return r.Fail("a sub-shape's counts go past the data");
    // Grown fill by fill (the block reserved is not touched until used): data
    // refused at a fill costs the fills before it, not its count.
    sub.fills.reserve(fills);
    for (uint32_t f = 0; f < fills; ++f)
      if (!ReadFill(r, version, items, earlier, sub.fills.emplace_back(), room)) return false;
    sub.lineColours.resize(lines);
    for (uint32_t& c : sub.lineColours) c = ReadColour(r);
    if (uint64_t(meshes) * 32 > r.Left()) return r.Fail("a sub-shape's mesh count goes past the data");
    sub.meshes.resize(meshes);
    for (SVectorMesh& mesh : sub.meshes)
      if (!ReadMesh(r, version, sub, mesh)) return false;
  }
  return r.Ok();
}

// The bitmap blocks of an item of an old version, decoded into RGBA pixels
// of width x height. False (refused) when a block disagrees with the size;
// true with no pixels when a decoder does not take the image.
bool DecodeBitmap(CVectorReader& r, SVectorItem& item, const uint8_t* b1, uint32_t l1, const uint8_t* b2, uint32_t l2,
                  const uint8_t* b3, uint32_t l3, const uint8_t* tables, uint32_t tablesLength,
                  std::vector<uint8_t>& rgba) {
  const int32_t kind = item.bitmapKind;
  const uint64_t w = uint64_t(item.width), h = uint64_t(item.height);
  auto takeDecoded = [&](uint8_t* pixels, int32_t dw, int32_t dh) {
    if (!pixels) return;
    rgba.assign(pixels, pixels + size_t(dw) * size_t(dh) * 4);
    item.width = dw, item.height = dh;
  };
  int32_t dw = 0, dh = 0;
  switch (kind) {
    case 0: {
      std::vector<uint8_t> joined;
      if (tablesLength > 0) {
        joined.assign(tables, tables + tablesLength);
        joined.insert(joined.end(), b1, b1 + l1);
      } else {
        joined.assign(b1, b1 + l1);
      }
      uint8_t* p = JPEG_DecodeToRGBA(joined.data(), joined.size(), dw, dh);
      takeDecoded(p, dw, dh);
      MemoryManager::Free(p);
      return true;
    }
    case 1:
    case 2: {
      uint8_t* p = JPEG_DecodeToRGBA(b1, l1, dw, dh);
      if (!p) return true;
      takeDecoded(p, dw, dh);
      MemoryManager::Free(p);
      if (kind == 2) {
        // The alpha plane: one byte a decoded pixel. It is inflated into a
        // block one byte larger, never more; a stream that does not end
        // within it, or ends short of the image, is refused.
        const size_t n = size_t(dw) * size_t(dh);
        std::vector<uint8_t> alpha(n + 1);
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return r.Fail("the alpha plane cannot be inflated");
        z.next_in = const_cast<uint8_t*>(b2);
        z.avail_in = l2;
        z.next_out = alpha.data();
        z.avail_out = uInt(n + 1);
        const int status = inflate(&z, Z_FINISH);
        const size_t got = n + 1 - z.avail_out;
        inflateEnd(&z);
        if (status != Z_STREAM_END || got < n) return r.Fail("the alpha plane does not inflate to its image");
        for (size_t i = 0; i < n; ++i) rgba[i * 4 + 3] = alpha[i];
      }
      return true;
    }
    case 3: {
      PNG_FreeDecoded();
      const uint8_t* p = PNG_Decode(b1, l1, dw, dh, false);
      if (p) rgba.assign(p, p + size_t(dw) * size_t(dh) * 4), item.width = dw, item.height = dh;
      PNG_FreeDecoded();
      return true;
    }
    case 4: {
      uint8_t* p = GIF_DecodeToRGBA(b1, l1, dw, dh);
      takeDecoded(p, dw, dh);
      MemoryManager::Free(p);
      return true;
    }
    case 5:
    case 8: {
      const uint64_t stride = (w + 3) & ~uint64_t(3);
      if (stride * h > l1) return r.Fail("a palette image has fewer indices than pixels");
      const uint32_t palette = l3 / 4;
      rgba.resize(size_t(w * h * 4));
      for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
          const uint32_t index = b1[y * stride + x];
          if (index >= palette) return r.Fail("a palette index is past the palette");
          std::memcpy(&rgba[size_t((y * w + x) * 4)], b3 + size_t(index) * 4, 4);
        }
      return true;
    }
    case 6:
    case 7:
    case 9:
      if (uint64_t(l1) / 4 < w * h) return r.Fail("a raw image has fewer pixels than its size");
      rgba.assign(b1, b1 + size_t(w * h * 4));
      return true;
    default:
      return true;
  }
}

bool ReadBitmap(CVectorReader& r, int32_t version, const uint8_t* tables, uint32_t tablesLength, SVectorItem& item,
                uint64_t& room) {
  item.bitmapKind = r.I32();
  item.width = r.I32();
  item.height = r.I32();
  if (!r.Ok()) return false;
  if (item.width < 0 || item.height < 0 || uint32_t(item.width) > kImageMaxSide ||
      uint32_t(item.height) > kImageMaxSide || uint64_t(item.width) * uint64_t(item.height) > kImageMaxPixels)
    return r.Fail("a bitmap's size is out of range");
  if (version >= 8) {
    item.pageEntry = r.I32();
    if (item.pageEntry < 0) item.pageEntry = -1;
    return r.Ok();
  }
  const uint32_t l1 = r.U32(), l2 = r.U32(), l3 = r.U32();
  if (!r.Ok()) return false;
  // Palette and raw images are walked row by row at the size given here: an
  // empty side would walk rows that hold nothing.
  const bool sizedHere = item.bitmapKind >= 5 && item.bitmapKind <= 9;
  if (sizedHere && (item.width == 0 || item.height == 0)) return r.Fail("a bitmap's size is out of range");
  if (uint64_t(l1) + l2 + l3 > r.Left()) return r.Fail("a bitmap's blocks go past the data");
  const size_t start = r.Position();
  const uint8_t* b1 = r.Bytes(l1);
  const uint8_t* b2 = r.Bytes(l2);
  const uint8_t* b3 = r.Bytes(l3);
  r.Align4(start);
  if (!r.Ok()) return false;
  std::vector<uint8_t> rgba;
  if (!DecodeBitmap(r, item, b1, l1, b2, l2, b3, l3, tables, tablesLength, rgba)) return false;
  if (rgba.empty() || item.width <= 0 || item.height <= 0) return true;
  if (!TakeImageRoom(r, "vector bitmap", item.width, item.height, room)) return false;
  item.texture = Texture_CreateFromMemory(item.width, item.height, rgba.data(), uint32_t(rgba.size()));
  return true;
}

// The texture of a gradient fill, whose room was taken as it was read.
void MakeGradientTexture(SVectorFill& fill) {
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> pixels = VectorGradient_Pixels(fill, w, h);
  if (pixels.empty()) return;
  fill.texture = Texture_CreateFromMemory(w, h, reinterpret_cast<const uint8_t*>(pixels.data()),
                                          uint32_t(pixels.size() * 4));
}

bool ReadInstance(CVectorReader& r, size_t items, SVectorInstance& in) {
  in.draw = r.I32();
  const int32_t item = r.I32();
  in.depth = r.I32();
  in.clipDepth = r.I32();
  for (int32_t& m : in.multiply) m = r.I32();
  for (int32_t& a : in.add) a = r.I32();
  for (int i = 0; i < 4; ++i) r.F32();  // kept by the asset pipeline, not used
  ReadMatrix(r, in.matrix);
  if (!r.Ok()) return false;
  if (item < 0 || size_t(item) >= items) return r.Fail("an instance names an item past the library");
  in.item = item;
  std::copy(std::begin(in.add), std::end(in.add), std::begin(in.fringeAdd));
  in.fringeAdd[0] = 0;
  return true;
}

}  // namespace

uint32_t VectorGradient_Colour(const SVectorFill& g, int32_t ratio) {
  if (g.stops.empty()) return 0;
  ratio = std::clamp(ratio, 0, 255);
  if (ratio < g.stops[0].ratio) return g.stops[0].colour;
  for (size_t i = 1; i < g.stops.size(); ++i) {
    const SVectorStop& s = g.stops[i];
    if (s.ratio < ratio) continue;
    const SVectorStop& p = g.stops[i - 1];
    const int32_t span = s.ratio - p.ratio;
    const int32_t t = span == 0 ? 0 : ((ratio - p.ratio) * 256) / span;
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
      const int32_t a = int32_t((p.colour >> (8 * k)) & 0xFF), b = int32_t((s.colour >> (8 * k)) & 0xFF);
      const int32_t c = ((a * (256 - t)) >> 8) + ((b * t) >> 8);
      out |= uint32_t(c & 0xFF) << (8 * k);
    }
    return out;
  }
  return g.stops.back().colour;
}

std::vector<uint32_t> VectorGradient_Pixels(const SVectorFill& g, int32_t& width, int32_t& height) {
  std::vector<uint32_t> pixels;
  GradientSize(g, width, height);
  if (g.kind == 0) {
    pixels.resize(256);
    for (int32_t i = 0; i < 256; ++i) pixels[size_t(i)] = VectorGradient_Colour(g, i);
  } else if (g.kind == 1) {
    pixels.resize(64 * 64);
    for (int32_t row = 0; row < 64; ++row)
      for (int32_t col = 0; col < 64; ++col) {
        const float dx = float(col - 31), dy = float(row - 31);
        const float ratio = std::sqrt(dx * dx + dy * dy) * 8.225806f;
        pixels[size_t(row * 64 + col)] = VectorGradient_Colour(g, int32_t(std::min(ratio, 1024.0f)));
      }
  }
  return pixels;
}

void VectorData_Free(SVectorData& data) {
  for (SVectorItem& item : data.items) {
    if (item.texture >= 0) Texture_Free(item.texture);
    item.texture = -1;
    for (SVectorSubShape& sub : item.subShapes)
      for (SVectorFill& fill : sub.fills) {
        if (fill.texture >= 0) Texture_Free(fill.texture);
        fill.texture = -1;
      }
  }
  ImageRoom_Give(data.imageRoom);
  data = SVectorData{};
}

bool VectorData_Read(const uint8_t* data, size_t size, SVectorData& out, std::string& error) {
  out = SVectorData{};
  if (!data || size == 0) {
    error = "no vector data";
    return false;
  }
  CVectorReader r(data, size, error);
  const uint32_t head = r.U32();
  uint32_t tablesLength = head;
  if (head & 0x80000000u) {
    tablesLength = head & 0x7FFFFFFFu;
    out.version = r.I32();
  }
  const size_t tablesStart = r.Position();
  const uint8_t* tables = tablesLength ? r.Bytes(tablesLength) : nullptr;
  r.Align4(tablesStart);
  const uint32_t items = r.Count(8, "the item count goes past the data");
  out.items.resize(items);
  for (uint32_t i = 0; i < items && r.Ok(); ++i) {
    SVectorItem& item = out.items[i];
    item.type = r.I32();
    item.id = r.I32();
    if (item.type == SVectorItem::kShape) {
      // Bitmap fills look their bitmap up among the items before this one.
      ReadShape(r, out.version, out.items, i, item, out.imageRoom);
    } else if (item.type == SVectorItem::kBitmap) {
      ReadBitmap(r, out.version, tables, tablesLength, item, out.imageRoom);
    }
  }
  r.U32();  // kept in the frames record, not used
  const uint32_t frames = r.Count(20, "the frame count goes past the data");
  out.left = r.F32() * kTwipsToPixels;
  out.right = r.F32() * kTwipsToPixels;
  out.top = r.F32() * kTwipsToPixels;
  out.bottom = r.F32() * kTwipsToPixels;
  const uint32_t masks = r.Count(4, "the mask count goes past the data");
  if (masks > 0) {
    out.maskWidth = r.I32();
    out.maskHeight = r.I32();
    if (r.Ok() && (out.maskWidth <= 0 || out.maskHeight <= 0 ||
                   uint64_t(out.maskWidth) * uint64_t(out.maskHeight) > kImageMaxPixels))
      r.Fail("the mask size is out of range");
    // Each mask is made whole (a byte a pixel) however few runs it has: all
    // of them together may be as large as the largest image, no larger.
    if (r.Ok() && uint64_t(masks) * uint64_t(out.maskWidth) * uint64_t(out.maskHeight) > kImageMaxPixels * 4)
      r.Fail("the masks are larger than an image may be");
  }
  out.frames.resize(r.Ok() ? frames : 0);
  for (SVectorFrame& frame : out.frames) {
    const uint32_t count = r.Count(100, "an instance count goes past the data");
    frame.left = r.F32() * kTwipsToPixels;
    frame.right = r.F32() * kTwipsToPixels;
    frame.top = r.F32() * kTwipsToPixels;
    frame.bottom = r.F32() * kTwipsToPixels;
    if (!r.Ok()) break;
    frame.instances.resize(count);
    for (SVectorInstance& in : frame.instances)
      if (!ReadInstance(r, out.items.size(), in)) break;
  }
  const uint64_t maskBytes = uint64_t(std::max(out.maskWidth, 0)) * uint64_t(std::max(out.maskHeight, 0));
  if (r.Ok()) out.maskRuns.resize(masks);
  for (std::vector<uint8_t>& runs : out.maskRuns) {
    const uint32_t length = r.Count(1, "a mask's length goes past the data");
    const size_t start = r.Position();
    const uint8_t* bytes = r.Bytes(length);
    r.Align4(start);
    if (!r.Ok()) break;
    uint64_t covered = 0;
    for (uint32_t i = 0; i < length; ++i) covered += (bytes[i] & 0x7F) + 1;
    if (covered > maskBytes) {
      r.Fail("a mask's runs go past the mask");
      break;
    }
    runs.assign(bytes, bytes + length);
  }
  if (!r.Ok()) {
    VectorData_Free(out);
    return false;
  }
  for (SVectorItem& item : out.items)
    for (SVectorSubShape& sub : item.subShapes)
      for (SVectorFill& fill : sub.fills)
        if (fill.type == SVectorFill::kGradient) MakeGradientTexture(fill);
  return true;
}
