// The vertex_format_ built-ins: element offsets and usage indices, the
// builder's messages, the element limit and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "library/library_call.h"
#include "rendering/rendering_services.h"
#include "rendering/vertex_format.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Checks the layout a vertex format ends up with and the texts the builder reports on misuse,
// without drawing anything. Formats are built by calling the built-ins by name: begin opens one
// shared builder, the add calls append to it, and end returns an id that VertexFormat_Find turns
// into the format. Handler registers the functions on first use, and Builtin passes its arguments
// to the one found. An open builder would outlive its test, so it is abandoned after each.
TBuiltinHandler Handler(const char* name) {
  static bool registered = false;
  if (!registered) {
    InitVertexFormatFunctions();
    registered = true;
  }
  int32_t index = -1, argc = 0, flag = 0;
  const char* found = nullptr;
  TBuiltinHandler handler = nullptr;
  if (Code_Function_Find(name, index)) Code_Function_GetInfo(index, found, handler, argc, flag);
  return handler;
}

double Builtin(const char* name, std::vector<SValue> args = {}) {
  SCall call(Handler(name), std::move(args));
  return call.Number();
}

struct VertexFormatFunctions : LibraryTest {
  void TearDown() override {
    // A builder left open would make the next test's vertex_format_begin fail with its
    // still-creating message.
    VertexFormat_AbandonBuilding();
    LibraryTest::TearDown();
  }
  // The last error's own text, without the frame the reporter puts around it.
  static std::string Last() {
    // Keeps what lies between the first three newlines in a row and the last newline before a hash
    // sign; a text without that start is returned unchanged.
    std::string text = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
    const size_t start = text.find("\n\n\n");
    if (start == std::string::npos) return text;
    text = text.substr(start + 3);
    const size_t end = text.rfind("\n#");
    return end == std::string::npos ? text : text.substr(0, end);
  }
};

TEST_F(VertexFormatFunctions, ElementsLieOneAfterAnotherWithTheirUsageIndices) {
  Builtin("vertex_format_begin");
  Builtin("vertex_format_add_position_3d");
  Builtin("vertex_format_add_color");
  Builtin("vertex_format_add_texcoord");
  Builtin("vertex_format_add_textcoord");
  Builtin("vertex_format_add_custom", {Real(6), Real(7)});
  const int32_t id = int32_t(Builtin("vertex_format_end"));
  // An empty format, begun and ended at once, takes the next id, so ids run on by one.
  const int32_t next = (Builtin("vertex_format_begin"), int32_t(Builtin("vertex_format_end")));
  EXPECT_EQ(id & 0xFF000000, 0x1000000);
  EXPECT_EQ(next, id + 1);
  const SVertexFormat* format = VertexFormat_Find(id);
  ASSERT_NE(format, nullptr);
  struct SCase {
    int32_t offset, type, usage, usageIndex;
  };
  // Each offset is the sum of the sizes before it: 12, 12 + 4 = 16, 16 + 8 = 24, 24 + 8 = 32, and
  // 4 more make the 36 bytes. The second texture coordinate has usage 4 again, so its usage index
  // is 1.
  const std::vector<SCase> expected = {{0, VT_FLOAT3, 1, 0}, {12, VT_COLOUR, 2, 0}, {16, VT_FLOAT2, 4, 0},
                                       {24, VT_FLOAT2, 4, 1}, {32, VT_UBYTE4, 7, 0}};
  ASSERT_EQ(format->elements.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(format->elements[i].offset, expected[i].offset) << i;
    EXPECT_EQ(format->elements[i].type, expected[i].type) << i;
    EXPECT_EQ(format->elements[i].usage, expected[i].usage) << i;
    EXPECT_EQ(format->elements[i].bit, 1u << i) << i;
    EXPECT_EQ(format->glAttribs[i].usageIndex, expected[i].usageIndex) << i;
  }
  EXPECT_EQ(format->byteSize, 36);
  // Colour bytes are normalised for GL and ubyte4 bytes are not, though both elements take 4
  // bytes.
  EXPECT_EQ(format->glAttribs[1].normalised, true);
  EXPECT_EQ(format->glAttribs[4].normalised, false);
  Builtin("vertex_format_delete", {Real(id)});
  EXPECT_EQ(VertexFormat_Find(id), nullptr);
  Builtin("vertex_format_delete", {Real(id)});  // a second delete does nothing
  EXPECT_FALSE(VMErrorRaised);
}

TEST_F(VertexFormatFunctions, TheBuildersMessages) {
  struct SCase {
    std::vector<std::pair<const char*, std::vector<double>>> calls;
    const char* message;
  };
  // Two messages use another spelling than the call: color reports as colour, texcoord as
  // textcoord. The custom cases run with no format begun and still report their arguments, so
  // those are checked first; types 0 and 7 are refused, as is usage 15.
  const std::vector<SCase> cases = {
      {{{"vertex_format_add_position", {}}}, "vertex_format_add_position(): haven't started a new format."},
      {{{"vertex_format_add_position_3d", {}}}, "vertex_format_add_position_3d(): haven't started a new format."},
      {{{"vertex_format_add_color", {}}}, "vertex_format_add_colour(): haven't started a new format."},
      {{{"vertex_format_add_normal", {}}}, "vertex_format_add_normal(): haven't started a new format."},
      {{{"vertex_format_add_texcoord", {}}}, "vertex_format_add_textcoord(): haven't started a new format."},
      {{{"vertex_format_end", {}}}, "vertex_format_end(): Can't end format, you haven't started one yet."},
      {{{"vertex_format_begin", {1}}}, "vertex_format_begin(): Illegal argument count"},
      {{{"vertex_format_begin", {}}, {"vertex_format_begin", {}}},
       "vertex_format_begin(): Can't start a new format, still creating another one."},
      {{{"vertex_format_add_custom", {7, 1}}}, "vertex_format_add_custom(): illegal types"},
      {{{"vertex_format_add_custom", {0, 1}}}, "vertex_format_add_custom(): illegal types"},
      {{{"vertex_format_add_custom", {1, 15}}}, "vertex_format_add_custom(): illegal usage"},
  };
  for (const SCase& c : cases) {
    Error_ResetState();
    for (const auto& [name, values] : c.calls) {
      std::vector<SValue> args;
      for (double v : values) args.push_back(Real(v));
      Builtin(name, args);
    }
    EXPECT_EQ(Last(), c.message);
    // The case of two begins leaves a format open, which the next case must not inherit.
    VertexFormat_AbandonBuilding();
  }
}

TEST_F(VertexFormatFunctions, ThirtyTwoNamedElementsAtMostButCustomOnesPastThem) {
  Builtin("vertex_format_begin");
  for (int i = 0; i < 32; ++i) Builtin("vertex_format_add_normal");
  Error_ResetState();
  Builtin("vertex_format_add_normal");
  EXPECT_EQ(Last(), "vertex_format_add_normal(): Too many elements");
  Error_ResetState();
  Builtin("vertex_format_add_custom", {Real(1), Real(5)});
  EXPECT_EQ(Last(), "");
  const SVertexFormat* format = VertexFormat_Find(int32_t(Builtin("vertex_format_end")));
  ASSERT_NE(format, nullptr);
  // 32 normals and the custom float: the refused 33rd normal left nothing behind, and the size is
  // 32 x 12 + 4 = 388.
  EXPECT_EQ(format->elements.size(), 33u);
  EXPECT_EQ(format->byteSize, 32 * 12 + 4);
}

}  }  // namespace
