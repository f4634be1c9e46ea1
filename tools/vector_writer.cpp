/*
 * Turns a description of a vector sprite into its bytes, appended front to back to one buffer with
 * no offsets to fill in later. VectorWriter_Write puts out the head and shared tables, then the
 * items, the frames and the masks, and hands fills and meshes to helpers. The version is settled
 * once at the top and passed down, since it decides which words exist. VectorWriter_Rectangle and
 * VectorWriter_Sprite build simple descriptions to feed it.
 */
#include "vector_writer.h"

#include <cstring>
#include <utility>

namespace {

struct SOut {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    // Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F32(float f) {
    uint32_t v;
    // Copies the float's bits unchanged, where a cast would convert the value.
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) F32(f);
  }
  void Words(const std::vector<uint32_t>& v) {
    for (uint32_t w : v) U32(w);
  }
  void Bytes(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
  // Adds zeros until the bytes written since from are a multiple of 4, so a block of 5 gets three
  // and an empty one none.
  void Pad(size_t from) {
    while ((bytes.size() - from) % 4) bytes.push_back(0);
  }
};

void Fill(SOut& o, int32_t version, const SVectorWriterFill& f) {
  o.I32(f.type);
  // A type other than 1, 2 or 3 is the type word alone.
  if (f.type == 1) {
    o.U32(f.colour);
  } else if (f.type == 2) {
    o.I32(f.kind);
    if (version >= 8) o.I32(f.pageEntry);
    for (float m : f.matrix) o.F32(m);
    o.U32(uint32_t(f.stops.size()));
    for (const auto& stop : f.stops) o.U32(stop.first), o.U32(stop.second);
  } else if (f.type == 3) {
    o.I32(f.kind);
    o.I32(f.bitmapId);
    for (float m : f.matrix) o.F32(m);
  }
}

// All counts come before all arrays, and both follow the same order, so a new array needs its
// place in each half. The head is 8 words in version 4, 10 in version 5 and 12 from version 6.
void Mesh(SOut& o, int32_t version, const SVectorWriterMesh& m) {
  o.U32(0);
  o.I32(m.fill);
  o.I32(m.line);
  // Counts are in pairs or triples, while the arrays below are written whole: seven floats give a
  // count of 3 and still put out seven floats.
  o.U32(uint32_t(m.points.size() / 2));
  o.U32(uint32_t(m.edges.size() / 2));
  o.U32(uint32_t(m.triangles.size() / 3));
  o.U32(uint32_t(m.linePoints.size() / 2));
  o.U32(uint32_t(m.lineTriangles.size() / 3));
  if (version >= 5) o.U32(uint32_t(m.fringeEdges.size() / 2)), o.U32(uint32_t(m.fringeVectors.size() / 2));
  if (version >= 6)
    o.U32(uint32_t(m.lineFringeEdges.size() / 2)), o.U32(uint32_t(m.lineFringeVectors.size() / 2));
  o.Floats(m.points);
  o.Words(m.edges);
  o.Words(m.triangles);
  o.Floats(m.linePoints);
  o.Words(m.lineTriangles);
  if (version >= 5) o.Words(m.fringeEdges), o.Floats(m.fringeVectors);
  if (version >= 6) o.Words(m.lineFringeEdges), o.Floats(m.lineFringeVectors);
}

}  // namespace

std::vector<uint8_t> VectorWriter_Write(const SVectorWriterSprite& s) {
  SOut o;
  // Without a version word the version field is ignored and the layout is that of version 4, with
  // no fringes and no page entries.
  const int32_t version = s.versionWord ? s.version : 4;
  const uint32_t tables = uint32_t(s.tables.size());
  if (s.versionWord) {
    // The top bit tells that a version word follows and the rest is the unpadded table length, so
    // 10 bytes of tables give 0x8000000A.
    o.U32(tables | 0x80000000u);
    o.I32(version);
  } else {
    o.U32(tables);
  }
  size_t from = o.bytes.size();
  o.Bytes(s.tables);
  o.Pad(from);
  o.U32(uint32_t(s.items.size()));
  for (const SVectorWriterItem& item : s.items) {
    o.I32(item.type);
    o.I32(item.id);
    // Items of a type other than 1 or 2 end after their type and id.
    if (item.type == 1) {
      for (int i = 0; i < 4; ++i) o.U32(0);
      o.U32(uint32_t(item.subShapes.size()));
      for (const SVectorWriterSubShape& sub : item.subShapes) {
        o.U32(uint32_t(sub.fills.size()));
        o.U32(uint32_t(sub.lineColours.size()));
        o.U32(uint32_t(sub.meshes.size()));
        for (const SVectorWriterFill& f : sub.fills) Fill(o, version, f);
        o.Words(sub.lineColours);
        for (const SVectorWriterMesh& m : sub.meshes) Mesh(o, version, m);
      }
    } else if (item.type == 2) {
      o.I32(item.bitmapKind);
      o.I32(item.width);
      o.I32(item.height);
      if (version >= 8) {
        o.I32(item.pageEntry);
      } else {
        o.U32(uint32_t(item.block1.size()));
        o.U32(uint32_t(item.block2.size()));
        o.U32(uint32_t(item.block3.size()));
        // The three blocks run together and are padded once at the end: lengths 3, 4 and 2 make 9
        // bytes and three zeros.
        from = o.bytes.size();
        o.Bytes(item.block1);
        o.Bytes(item.block2);
        o.Bytes(item.block3);
        o.Pad(from);
      }
    }
  }
  o.U32(0);
  o.U32(uint32_t(s.frames.size()));
  o.F32(s.left), o.F32(s.right), o.F32(s.top), o.F32(s.bottom);
  o.U32(uint32_t(s.masks.size()));
  // The mask size is present only when there are masks; the mask data itself waits until after the
  // frames.
  if (!s.masks.empty()) o.I32(s.maskWidth), o.I32(s.maskHeight);
  for (const SVectorWriterFrame& f : s.frames) {
    o.U32(uint32_t(f.instances.size()));
    o.F32(f.left), o.F32(f.right), o.F32(f.top), o.F32(f.bottom);
    for (const SVectorWriterInstance& in : f.instances) {
      // An instance is always 25 words, 100 bytes, four of them the zero floats before the matrix.
      o.I32(in.draw), o.I32(in.item), o.I32(in.depth), o.I32(in.clipDepth);
      for (int32_t v : in.multiply) o.I32(v);
      for (int32_t v : in.add) o.I32(v);
      for (int i = 0; i < 4; ++i) o.F32(0);
      for (float v : in.matrix) o.F32(v);
    }
  }
  for (const std::vector<uint8_t>& runs : s.masks) {
    o.U32(uint32_t(runs.size()));
    from = o.bytes.size();
    o.Bytes(runs);
    o.Pad(from);
  }
  // A member of a local is not moved on return by itself, so without the move the whole buffer
  // would be copied.
  return std::move(o.bytes);
}

SVectorWriterItem VectorWriter_Rectangle(int32_t id, float x, float y, float w, float h, uint32_t colour) {
  const float t = 20;  // twips a pixel
  SVectorWriterItem item;
  item.type = 1;
  item.id = id;
  SVectorWriterSubShape sub;
  SVectorWriterFill fill;
  fill.type = 1;
  fill.colour = colour;
  sub.fills.push_back(fill);
  SVectorWriterMesh mesh;
  mesh.fill = 0;
  // Corners run top left, top right, bottom right, bottom left, and the index lists below rely on
  // that order. With x = 1 and w = 2 the left edge is at 20 and the right at 60.
  mesh.points = {x * t, y * t, (x + w) * t, y * t, (x + w) * t, (y + h) * t, x * t, (y + h) * t};
  mesh.triangles = {0, 1, 2, 0, 2, 3};
  mesh.edges = {0, 1, 1, 2, 2, 3, 3, 0};
  mesh.fringeEdges = mesh.edges;
  // Corners pushed outward along both of their edges' normals.
  mesh.fringeVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
  sub.meshes.push_back(mesh);
  item.subShapes.push_back(sub);
  return item;
}

SVectorWriterSprite VectorWriter_Sprite(std::vector<SVectorWriterItem> items, float w, float h) {
  SVectorWriterSprite s;
  s.right = w * 20;
  s.bottom = h * 20;
  SVectorWriterFrame frame;
  frame.right = s.right;
  frame.bottom = s.bottom;
  for (size_t i = 0; i < items.size(); ++i) {
    SVectorWriterInstance in;
    in.item = int32_t(i);
    in.depth = int32_t(i) + 1;
    frame.instances.push_back(in);
  }
  // Moved only after the loop, which still needs the number of items.
  s.items = std::move(items);
  s.frames.push_back(frame);
  return s;
}
