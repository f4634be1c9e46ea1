// Writes vector-sprite data: the bytes of a kind-1 SPRT record's vector data
// and of ".zts" files, from a description of items, frames and masks. The
// writer writes what it is given, counts from the lists it holds and
// indices as they stand, so tests can describe data that disagrees with
// itself too. Coordinates are twips (20 to a pixel).
#pragma once

#include <cstdint>
#include <vector>

struct SVectorWriterMesh {
  int32_t fill = 0, line = -1;  // style indices, negative for none
  std::vector<float> points;    // x, y pairs
  std::vector<uint32_t> edges, triangles;
  std::vector<float> linePoints;
  std::vector<uint32_t> lineTriangles, fringeEdges;
  std::vector<float> fringeVectors;
  std::vector<uint32_t> lineFringeEdges;
  std::vector<float> lineFringeVectors;
};

struct SVectorWriterFill {
  int32_t type = 1;  // 1 solid, 2 gradient, 3 bitmap, other: empty
  uint32_t colour = 0xFFFFFFFF;  // red in the low byte
  int32_t kind = 0;
  int32_t pageEntry = -1;  // gradients, version 8 and later
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
  int32_t bitmapId = 0;
};

struct SVectorWriterSubShape {
  std::vector<SVectorWriterFill> fills;
  std::vector<uint32_t> lineColours;
  std::vector<SVectorWriterMesh> meshes;
};

struct SVectorWriterItem {
  int32_t type = 1, id = 0;  // 1 shape, 2 bitmap, other: placeholder
  std::vector<SVectorWriterSubShape> subShapes;
  int32_t bitmapKind = 0, width = 0, height = 0, pageEntry = -1;
  std::vector<uint8_t> block1, block2, block3;  // bitmaps of versions 7 and below
};

struct SVectorWriterInstance {
  int32_t draw = 1, item = 0, depth = 1, clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};
  int32_t add[4] = {};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct SVectorWriterFrame {
  float left = 0, right = 0, top = 0, bottom = 0;  // twips
  std::vector<SVectorWriterInstance> instances;
};

struct SVectorWriterSprite {
  int32_t version = 8;
  bool versionWord = true;      // false: the head has no version word (version 4)
  std::vector<uint8_t> tables;  // shared JPEG tables
  std::vector<SVectorWriterItem> items;
  std::vector<SVectorWriterFrame> frames;
  float left = 0, right = 0, top = 0, bottom = 0;  // overall box, twips
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length bytes each
};

std::vector<uint8_t> VectorWriter_Write(const SVectorWriterSprite& sprite);

// A shape item of one solid rectangle (x, y, w, h in pixels) in two
// triangles, with a fringe of its four edges pushed outward.
SVectorWriterItem VectorWriter_Rectangle(int32_t id, float x, float y, float w, float h, uint32_t colour);
// One frame placing each item once at depth 1, 2, ... over the box of w x h
// pixels; the overall box the same.
SVectorWriterSprite VectorWriter_Sprite(std::vector<SVectorWriterItem> items, float w, float h);
