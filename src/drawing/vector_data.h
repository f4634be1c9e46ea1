// Vector sprites: the data of a kind-1 sprite (a library of shape and bitmap
// items and, per frame, a display list of placed instances) as read from a
// SPRT record or a ".zts" file, and the reader that checks it. Coordinates
// are twips, 20 to a pixel. The shapes arrive triangulated, with the edges
// and outward vectors of their anti-aliased fringes.
//
// The reader trusts nothing: every count is held against the bytes left,
// every index against what it indexes (items, fill and line styles, points,
// palette entries), every pixel block against its image size and every mask
// run against its mask; data that disagrees with itself is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSprite;
struct STexture;

constexpr float kTwipsToPixels = 0.05f;
// Points (and fringe vectors) of one mesh the renderer transforms at most.
constexpr uint32_t kVectorMaxMeshPoints = 65536;

struct SVectorMesh {
  int32_t fillStyle = -1, lineStyle = -1;  // negative: none
  std::vector<float> points;                // x, y pairs in twips
  std::vector<uint16_t> edges;              // pairs, kept only
  std::vector<uint16_t> triangles;          // triples into points
  std::vector<float> linePoints;
  std::vector<uint16_t> lineTriangles;      // triples into linePoints
  std::vector<uint16_t> fringeEdges;        // pairs into points
  std::vector<float> fringeVectors;         // one pair per point
  std::vector<uint16_t> lineFringeEdges;    // pairs into linePoints
  std::vector<float> lineFringeVectors;     // one pair per line point
  uint32_t PointCount() const { return uint32_t(points.size() / 2); }
  uint32_t LinePointCount() const { return uint32_t(linePoints.size() / 2); }
};

struct SVectorStop {
  int32_t ratio = 0;  // 0..255
  uint32_t colour = 0;
};

struct SVectorFill {
  enum : int32_t { kSolid = 1, kGradient = 2, kBitmap = 3 };
  int32_t type = 0;  // any other value: an empty style
  uint32_t colour = 0;
  // Gradient: 0 linear, 1 radial. Bitmap: 0 and 2 repeat, 1 and 3 clamp.
  int32_t kind = 0;
  int32_t pageEntry = -1;     // gradient: texture-page entry index, negative for none
  float matrix[16] = {};      // shape twips to gradient or bitmap coordinates (4x4, row vectors)
  std::vector<SVectorStop> stops;
  int32_t texture = -1;       // gradient texture id
  int32_t bitmapId = 0;       // bitmap fill: the bitmap item's id
  int32_t bitmapItem = -1;    // the index of that bitmap among the earlier items, -1 when none
};

struct SVectorSubShape {
  std::vector<SVectorFill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<SVectorMesh> meshes;
};

struct SVectorItem {
  enum : int32_t { kShape = 1, kBitmap = 2 };
  int32_t type = 0, id = 0;
  std::vector<SVectorSubShape> subShapes;
  // Bitmap items.
  int32_t bitmapKind = 0, width = 0, height = 0;
  int32_t pageEntry = -1;  // index of the sprite's page entry, -1 when none
  int32_t texture = -1;    // decoded texture id, -1 until (or unless) decoded
};

struct SVectorInstance {
  int32_t draw = 0, item = 0, depth = 0, clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};  // 256 = 1.0
  int32_t add[4] = {};
  int32_t fringeAdd[4] = {};                   // the add with its red replaced by 0
  float matrix[16] = {};                       // shape twips to frame twips (4x4, row vectors)
};

struct SVectorFrame {
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  std::vector<SVectorInstance> instances;
};

struct SVectorData {
  int32_t version = 4;
  std::vector<SVectorItem> items;
  std::vector<SVectorFrame> frames;
  float left = 0, right = 0, top = 0, bottom = 0;  // overall box in pixels
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> maskRuns;
  uint64_t imageRoom = 0;  // the image room its textures take (foundation/image_room.h)
};

// Reads vector data of size bytes into out, decoding bitmap items and
// making gradient textures, each taking its image room. False, with the
// reason in error and nothing left behind (no texture made, no room held),
// when the data is short or inconsistent or the room refuses an image.
bool VectorData_Read(const uint8_t* data, size_t size, SVectorData& out, std::string& error);
// Frees the textures the data made, gives their room back and empties it.
void VectorData_Free(SVectorData& data);

// The transform of a shape item placed by a script: scale(0.05 xscale,
// 0.05 yscale) x rotate(angle degrees) x translate(x, y); no origin.
void VectorShape_Transform(float* out, float x, float y, float xscale, float yscale, float angle);

// A gradient's colour at a ratio (clamped to 0..255); 0 without stops.
uint32_t VectorGradient_Colour(const SVectorFill& gradient, int32_t ratio);
// The pixels of a gradient's texture: 256 x 1 (linear) or 64 x 64 (radial);
// empty for other kinds.
std::vector<uint32_t> VectorGradient_Pixels(const SVectorFill& gradient, int32_t& width, int32_t& height);
