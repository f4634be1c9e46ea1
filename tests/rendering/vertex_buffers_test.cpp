// Vertex buffers built by the vertex_ built-ins: the builder's order rules
// and messages, the bytes each writer stores, capacities, submission through
// the batch (long lists in pieces, long strips not at all), frozen buffers and
// the copies to and from binary buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "gl_harness.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/library_call.h"
#include "library/library_services.h"
#include "rendering/rendering_services.h"
#include "rendering/vertex_buffers.h"
#include "rendering/vertex_format.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Drives the vertex builder, submits, freezing and buffer copies the way a script would, then
// checks stored bytes, vertex counts, error texts and pixels. Handler registers the built-ins on
// its first call and looks one up by name, giving null for a name the table lacks; Builtin calls
// it, and Format and Quad are made of such calls. A test makes a format, begins a buffer with it,
// writes vertices and ends it before submitting or freezing. The error state and the release mode
// are global, so the fixture resets them around each test.
TBuiltinHandler Handler(const char* name) {
  static bool registered = false;
  if (!registered) {
    InitVertexFormatFunctions();
    InitVertexFunctions();
    InitBufferFunctions();
    registered = true;
  }
  int32_t index = -1, argc = 0, flag = 0;
  const char* found = nullptr;
  TBuiltinHandler handler = nullptr;
  if (Code_Function_Find(name, index)) Code_Function_GetInfo(index, found, handler, argc, flag);
  return handler;
}

double Builtin(const char* name, const std::vector<double>& values = {}) {
  std::vector<SValue> args;
  for (double v : values) args.push_back(Real(v));
  SCall call(Handler(name), std::move(args));
  return call.Number();
}

class VertexBuffersTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    Error_ResetState();
    VMIgnoreErrors = true;
    // WhatEachWriterStores finishes in mode 0, so mode 1 is put back both here and in TearDown.
    Vertex_SetReleaseMode(1);
  }
  void TearDown() override {
    Vertex_SetReleaseMode(1);
    // Only WhatEachWriterStores deletes its own vertex buffers; those of the other tests are freed
    // here, before the base class's TearDown.
    VertexBuffer_FreeAll();
    VMIgnoreErrors = false;
    Error_ResetState();
    Run_PendingRoom = -1;
    CRenderTest::TearDown();
  }
  // The last error's own text, without the frame the reporter puts around it.
  static std::string Last() {
    // The message lies between the first run of three newlines and the last newline followed by a
    // hash sign. With no error the result is empty, and a text without the three newlines comes
    // back whole. Newlines that belong to the message stay, which is why some expected texts end
    // in two.
    std::string text = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
    const size_t start = text.find("\n\n\n");
    if (start == std::string::npos) return text;
    text = text.substr(start + 3);
    const size_t end = text.rfind("\n#");
    return end == std::string::npos ? text : text.substr(0, end);
  }
  // A format from named adders ("p2", "p3", "c", "t", "n") and customs (type).
  static int32_t Format(const std::vector<std::string>& parts) {
    // Elements are laid out in the order of the parts: p3, c, t gives 12 + 4 + 8 = 24 bytes a
    // vertex. A part that is none of the named ones must be a number, since std::stoi throws
    // otherwise; it becomes the custom type, with usage 5.
    Builtin("vertex_format_begin");
    for (const std::string& p : parts) {
      if (p == "p2") Builtin("vertex_format_add_position");
      else if (p == "p3") Builtin("vertex_format_add_position_3d");
      else if (p == "c") Builtin("vertex_format_add_colour");
      else if (p == "t") Builtin("vertex_format_add_texcoord");
      else if (p == "n") Builtin("vertex_format_add_normal");
      else Builtin("vertex_format_add_custom", {double(std::stoi(p)), 5});
    }
    return int32_t(Builtin("vertex_format_end"));
  }
  static const uint8_t* Bytes(int32_t vb) { return VertexBuffer_Get(vb)->data.data(); }
  // A white rectangle (x0, y0)-(x1, y1) as two triangles of pos3d, colour, texcoord.
  static void Quad(int32_t vb, float x0, float y0, float x1, float y1, uint32_t colour) {
    // Both triangles share the diagonal from (x0, y0) to (x1, y1). The colour is the caller's, and
    // the buffer must have been begun with a format of just the three elements written below, or
    // no vertex would be completed.
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (const auto& c : corners) {
      Builtin("vertex_position_3d", {double(vb), c[0], c[1], 0});
      Builtin("vertex_colour", {double(vb), double(colour), 1});
      Builtin("vertex_texcoord", {double(vb), 0, 0});
    }
  }
};

// A vertex counts once all elements of its format are written, whatever the order: colour alone
// leaves the number at 0, and the position then makes it 1.
TEST_F(VertexBuffersTest, ElementsInAnyOrderEachOnceAVertex) {
  const int32_t format = Format({"p2", "c"});
  const int32_t vb = int32_t(Builtin("vertex_create_buffer"));
  Builtin("vertex_begin", {double(vb), double(format)});
  Builtin("vertex_colour", {double(vb), 0x112233, 1});
  EXPECT_EQ(Builtin("vertex_get_number", {double(vb)}), 0);
  Builtin("vertex_position", {double(vb), 3, 4});
  EXPECT_EQ(Builtin("vertex_get_number", {double(vb)}), 1);
  float xy[2];
  std::memcpy(xy, Bytes(vb), 8);
  EXPECT_EQ(xy[0], 3);
  EXPECT_EQ(xy[1], 4);
  // The format, not the call order, fixes the layout: the position takes bytes 0 to 7 and the
  // colour 8 to 11. Red is the low byte of 0x112233, so 0x33 comes first, and alpha 1 is stored as
  // 0xFF.
  EXPECT_EQ(Bytes(vb)[8], 0x33);
  EXPECT_EQ(Bytes(vb)[11], 0xFF);
  EXPECT_EQ(Last(), "");
  Builtin("vertex_position", {double(vb), 5, 6});
  // The second vertex still lacks its colour, so a second position is refused instead of starting
  // a third vertex.
  Builtin("vertex_position", {double(vb), 7, 8});
  EXPECT_EQ(Last(), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  Error_ResetState();
  Builtin("vertex_normal", {double(vb), 0, 0, 1});
  EXPECT_EQ(Last(), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  VMErrorRaised = false;
  Builtin("vertex_end", {double(vb)});
  EXPECT_TRUE(VMErrorRaised) << "a half-written vertex cannot end";
  EXPECT_EQ(VertexBuffer_Get(vb)->contentsFormat, -1);
  Builtin("vertex_format_delete", {double(format)});
}

// Each format here has a single element, so one writer call completes a vertex and its bytes can
// be compared whole.
TEST_F(VertexBuffersTest, WhatEachWriterStores) {
  struct SCase {
    const char* writer;
    std::vector<double> values;
    std::string element;  // the format's one element
    std::vector<uint8_t> bytes;
  };
  auto floats = [](std::vector<float> f) {
    std::vector<uint8_t> b(f.size() * 4);
    std::memcpy(b.data(), f.data(), b.size());
    return b;
  };
  // Alpha is scaled by 255, truncated and held to 0..255: 0.5 gives 127.5 and so 127, 2 gives 255,
  // -1 gives 0. vertex_argb takes red from bits 16 to 23, so 0x80FF0000 is stored as 255, 0, 0,
  // 128.
  const std::vector<SCase> cases = {
      {"vertex_colour", {0x0000FF, 0.5}, "c", {0xFF, 0, 0, 127}},
      {"vertex_colour", {0x0000FF, 2}, "c", {0xFF, 0, 0, 255}},
      {"vertex_colour", {0x0000FF, -1}, "c", {0xFF, 0, 0, 0}},
      {"vertex_argb", {double(0x80FF0000u)}, "c", {255, 0, 0, 128}},
      {"vertex_position", {1.5, -2}, "p2", floats({1.5f, -2})},
      {"vertex_position_3d", {1, 2, 3}, "p3", floats({1, 2, 3})},
      {"vertex_texcoord", {0.25, 0.75}, "t", floats({0.25f, 0.75f})},
      {"vertex_normal", {0, -1, 0}, "n", floats({0, -1, 0})},
      {"vertex_float1", {9}, "1", floats({9})},
      {"vertex_float2", {9, 8}, "2", floats({9, 8})},
      {"vertex_float3", {9, 8, 7}, "3", floats({9, 8, 7})},
      {"vertex_float4", {9, 8, 7, 6}, "4", floats({9, 8, 7, 6})},
      {"vertex_ubyte4", {1, 2, 0x1FF, 4}, "6", {1, 2, 0xFF, 4}},
  };
  for (int checked : {1, 0}) {
    Vertex_SetReleaseMode(checked);
    for (const SCase& c : cases) {
      const int32_t format = Format({c.element});
      const int32_t vb = int32_t(Builtin("vertex_create_buffer_ext", {16}));
      Builtin("vertex_begin", {double(vb), double(format)});
      std::vector<double> values = {double(vb)};
      values.insert(values.end(), c.values.begin(), c.values.end());
      Builtin(c.writer, values);
      Builtin("vertex_end", {double(vb)});
      EXPECT_EQ(Builtin("vertex_get_number", {double(vb)}), 1) << c.writer;
      // Read back through a binary buffer.
      const int32_t buffer = int32_t(Builtin("buffer_create_from_vertex_buffer", {double(vb), 0, 1}));
      IBuffer* b = Buffer_Get(buffer);
      ASSERT_NE(b, nullptr) << c.writer << " " << Last();
      ASSERT_EQ(b->m_Size, int32_t(c.bytes.size())) << c.writer;
      EXPECT_EQ(std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_Size), c.bytes)
          << c.writer << (checked ? " checked" : " release");
      Buffer_Delete(buffer);
      Builtin("vertex_delete_buffer", {double(vb)});
      Builtin("vertex_format_delete", {double(format)});
    }
  }
}

TEST_F(VertexBuffersTest, CapacitiesAndGrowth) {
  const int32_t format = Format({"p3"});
  const int32_t vb = int32_t(Builtin("vertex_create_buffer_ext", {100}));
  // Capacities have a floor of 256 bytes, which applies to both 100 and -5; without a size the
  // buffer starts at 32768.
  EXPECT_EQ(Builtin("vertex_get_buffer_size", {double(vb)}), 256);
  EXPECT_EQ(Builtin("vertex_get_buffer_size", {double(Builtin("vertex_create_buffer_ext", {-5}))}), 256);
  EXPECT_EQ(Builtin("vertex_get_buffer_size", {double(Builtin("vertex_create_buffer"))}), 32768);
  Builtin("vertex_begin", {double(vb), double(format)});
  for (int i = 0; i < 21; ++i) Builtin("vertex_position_3d", {double(vb), 1, 2, 3});
  EXPECT_EQ(Builtin("vertex_get_buffer_size", {double(vb)}), 256);
  Builtin("vertex_position_3d", {double(vb), 1, 2, 3});  // 264 bytes: no longer fits
  // 21 vertices took 252 of the 256 bytes. Growth then adds half the old capacity and one vertex:
  // 256 + 128 + 12 = 396.
  EXPECT_EQ(Builtin("vertex_get_buffer_size", {double(vb)}), 256 + 128 + 12);
  Error_ResetState();
  EXPECT_EQ(Builtin("vertex_delete_buffer", {-1}), -1);
  EXPECT_EQ(Last(), "vertex_delete_buffer: Invalid vertex buffer specified");
}

TEST_F(VertexBuffersTest, ALongListIsDrawnInPiecesAndALongStripNotAtAll) {
  const int32_t format = Format({"p3", "c", "t"});
  const int32_t vb = int32_t(Builtin("vertex_create_buffer"));
  Builtin("vertex_begin", {double(vb), double(format)});
  // 3,334 quads over the whole target: 20,004 vertices, the last on the right half only.
  for (int i = 0; i < 3333; ++i) Quad(vb, 0, 0, 32, 64, Rgba(255, 0, 0, 255));
  Quad(vb, 32, 0, 64, 64, Rgba(0, 255, 0, 255));
  Builtin("vertex_end", {double(vb)});
  ASSERT_EQ(Builtin("vertex_get_number", {double(vb)}), 20004);
  // The strip (type 5) goes first, while the target is still black; after the list (type 4) the
  // pixel would be red either way.
  Builtin("vertex_submit", {double(vb), 5, -1});
  EXPECT_EQ(Pixel(10, 10), PixelOf(Rgba(0, 0, 0, 255))) << "a strip this long is not drawn";
  {
    CDrawCallCounter counter;
    Builtin("vertex_submit", {double(vb), 4, -1});
    Batch_Flush();
    // Two or more draw calls show that the list was split; the flush sits inside the counter's
    // scope so that its call is counted too.
    EXPECT_GE(counter.Count(), 2);
  }
  EXPECT_EQ(Pixel(10, 10), PixelOf(Rgba(255, 0, 0, 255)));
  EXPECT_EQ(Pixel(50, 50), PixelOf(Rgba(0, 255, 0, 255))) << "the last piece";
}

TEST_F(VertexBuffersTest, FrozenBuffersDrawFromTheirGLObject) {
  const int32_t format = Format({"p3", "c", "t"});
  const int32_t vb = int32_t(Builtin("vertex_create_buffer"));
  Builtin("vertex_begin", {double(vb), double(format)});
  Quad(vb, 8, 8, 24, 24, Rgba(0, 0, 255, 255));
  Builtin("vertex_freeze", {double(vb)});
  EXPECT_EQ(Last(), "vertex_freeze: must end the vertex builder first");
  Error_ResetState();
  Builtin("vertex_end", {double(vb)});
  Builtin("vertex_freeze", {double(vb)});
  ASSERT_TRUE(VertexBuffer_Get(vb)->frozen);
  Error_ResetState();
  Builtin("vertex_submit", {double(vb), 6, -1});
  EXPECT_EQ(Last(), "vertex_submit: Primitive type error.");
  Builtin("vertex_submit", {double(vb), 4, -1});
  Batch_Flush();
  EXPECT_EQ(Pixel(16, 16), PixelOf(Rgba(0, 0, 255, 255)));
  EXPECT_EQ(Pixel(30, 30), PixelOf(Rgba(0, 0, 0, 255)));
  // Its GL object lost: the next submit makes it again from the kept bytes.
  VertexBuffer_ReleaseDeviceObjects();
  // The base class's SetUp gives a fresh black target while the vertex buffer and format stay.
  // Without it the blue of the first submit would satisfy the check below.
  CRenderTest::SetUp();
  Builtin("vertex_submit", {double(vb), 4, -1});
  Batch_Flush();
  EXPECT_EQ(Pixel(16, 16), PixelOf(Rgba(0, 0, 255, 255)));
}

TEST_F(VertexBuffersTest, VertexBuffersFromBinaryBuffersTakeWholeVertices) {
  const int32_t format = Format({"p3"});
  struct SCase {
    int32_t used;
    int32_t vertices;
    uint32_t length;
  };
  // A vertex is 12 bytes: 40 bytes hold 3 whole vertices and 4 bytes over, yet the length stays
  // 40.
  for (const SCase& c : {SCase{36, 3, 36}, SCase{40, 3, 40}, SCase{0, 0, 0}}) {
    const int32_t buffer = Buffer_Create(c.used, BUFFER_FIXED, 1);
    const int32_t vb = int32_t(Builtin("vertex_create_buffer_from_buffer", {double(buffer), double(format)}));
    ASSERT_NE(VertexBuffer_Get(vb), nullptr);
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, c.vertices) << c.used;
    EXPECT_EQ(VertexBuffer_Get(vb)->length, c.length) << c.used;
    EXPECT_EQ(VertexBuffer_Get(vb)->Capacity(), 256u);
    Buffer_Delete(buffer);
  }
  // The ext form never reads past the buffer, whatever count it is given.
  const int32_t buffer = Buffer_Create(24, BUFFER_FIXED, 1);
  // 24 bytes hold 2 vertices, so the count of 1e9 is cut to 2.
  const int32_t vb =
      int32_t(Builtin("vertex_create_buffer_from_buffer_ext", {double(buffer), double(format), 0, 1e9}));
  ASSERT_NE(VertexBuffer_Get(vb), nullptr);
  EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 2);
  // The vertex buffer is still read after this, so it must hold its own copy of the bytes.
  Buffer_Delete(buffer);
  // Copies into a binary buffer: the messages and the cut.
  const int32_t destination = Buffer_Create(0, BUFFER_GROW, 1);
  Error_ResetState();
  Builtin("buffer_copy_from_vertex_buffer", {double(vb), 5, 1, double(destination), 0});
  EXPECT_EQ(Last(), "buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
  Error_ResetState();
  Builtin("buffer_copy_from_vertex_buffer", {999, 0, 1, double(destination), 0});
  EXPECT_EQ(Last(), "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
  Error_ResetState();
  // From vertex 1 only one of the two is left, so the 10 asked for become 1: no message, and 12
  // bytes in a destination that began empty.
  EXPECT_EQ(Builtin("buffer_copy_from_vertex_buffer", {double(vb), 1, 10, double(destination), 0}), 0);
  EXPECT_EQ(Last(), "");
  EXPECT_EQ(Buffer_Get(destination)->m_Size, 12);
  Buffer_Delete(destination);
}

TEST_F(VertexBuffersTest, TwoLargeSubmitsOfAWideFormatDrawWhole) {
  // 52 bytes a vertex: position, colour, texture coordinate, normal, a float4.
  const int32_t format = Format({"p3", "c", "t", "n", "4"});
  const int32_t vb = int32_t(Builtin("vertex_create_buffer"));
  Builtin("vertex_begin", {double(vb), double(format)});
  for (int q = 0; q < 1333; ++q) {
    const float x0 = q == 1332 ? 32 : 0, x1 = q == 1332 ? 64 : 32;
    const float corners[6][2] = {{x0, 0}, {x1, 0}, {x1, 64}, {x1, 64}, {x0, 64}, {x0, 0}};
    for (const auto& c : corners) {
      Builtin("vertex_position_3d", {double(vb), c[0], c[1], 0});
      Builtin("vertex_colour", {double(vb), double(q == 1332 ? 0xFF00FF : 0x00FFFF), 1});
      Builtin("vertex_texcoord", {double(vb), 0, 0});
      Builtin("vertex_normal", {double(vb), 0, 0, 1});
      Builtin("vertex_float4", {double(vb), 1, 2, 3, 4});
    }
  }
  Builtin("vertex_end", {double(vb)});
  ASSERT_EQ(Builtin("vertex_get_number", {double(vb)}), 7998);
  EXPECT_EQ(Last(), "");
  // Each submit carries 7998 x 52 = 415,896 bytes, and the second follows with no explicit flush
  // between them.
  Builtin("vertex_submit", {double(vb), 4, -1});
  Builtin("vertex_submit", {double(vb), 4, -1});
  Batch_Flush();
  // Red is the low byte, so 0x00FFFF shows as yellow on the left; the magenta right half comes
  // only from the last of the 1333 quads, so it proves that the end of the data was drawn.
  EXPECT_EQ(Pixel(10, 10), PixelOf(Rgba(255, 255, 0, 255)));
  EXPECT_EQ(Pixel(50, 50), PixelOf(Rgba(255, 0, 255, 255)));
}

}  }  // namespace
