/*
 * Runs rendering tests against one offscreen GL context and turns what they draw into pixels that
 * can be checked. A global gtest environment creates the context and device once, and the
 * fixture's SetUp then rebuilds the device state for the test about to run. The drawing helpers
 * only put vertices into the batch, so ReadBack and the draw-call counter flush it before they
 * look. The counter swaps a function pointer in gl and the capability override writes to
 * GraphicsDevice; both put the old values back when destroyed.
 */
#include "gl_harness.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "host/gl_context.h"
#include "process_temp.h"
#include "rendering/default_shaders.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/lights.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/render_target.h"
#include "rendering/shader_program.h"
#include "rendering/vertex_format.h"

// Mesa leaves a few allocations of its driver behind at exit; the host keeps
// the driver loaded to the end so these suppressions can name it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libLLVM\n";
}

namespace {

class CContextEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // Has to be set before the context is created, because Mesa reads it while setting up.
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    std::string error;
    if (!Host_GLContext_Create(kTargetWidth, kTargetHeight, error)) {
      // Kept rather than reported here: the fixture's SetUp prints it, and tests that need no
      // context can still run.
      m_Error = error;
      return;
    }
    testing::internal::CaptureStdout();  // the capability probe's lines
    GR_D3D_Init(nullptr, kTargetWidth, kTargetHeight, 0);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    // GL objects are released while the context still exists, so Host_GLContext_Destroy comes
    // last.
    VertexFormat_FreeAll();
    GR_D3D_ReleaseGL();
    GR_D3D_Finish();
    Host_GLContext_Destroy();
  }
  static std::string m_Error;
};
std::string CContextEnvironment::m_Error;

// The comma expression registers the environment during static initialisation, before the tests
// run; gtest owns the object and deletes it.
const bool kEnvironment = (testing::AddGlobalTestEnvironment(new CContextEnvironment), true);

// File-level because a GL entry point carries no object pointer. Only one CDrawCallCounter may
// live at a time: a nested one would save CountingDrawArrays as the real function, which would
// then call itself.
int32_t DrawCalls = 0;
decltype(SGLCalls::DrawArrays) RealDrawArrays = nullptr;

void CountingDrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++DrawCalls;
  RealDrawArrays(mode, first, count);
}

}  // namespace

void CRenderTest::SetUp() {
  ASSERT_TRUE(Host_GLContext_Ready()) << "no GL ES context: " << CContextEnvironment::m_Error;
  testing::internal::CaptureStdout();
  // Leftover vertices are drawn before the target is bound and cleared, so they cannot show up in
  // this test's picture.
  Batch_Flush();
  Batch_Reset();
  RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), kTargetWidth, kTargetHeight);
  GR_3DMode = false;
  GR_ClearByDrawing = false;
  Light_Reset();
  ShaderProgram_SetCurrent(-1);
  CRenderStateManager::Init();
  GR_D3D_ResetRenderState();
  GR_D3D_SetViewport(0, 0, kTargetWidth, kTargetHeight);
  GR_D3D_TransformSetIdentity();
  GR_D3D_SetView2D(0, 0, kTargetWidth, kTargetHeight, 0);
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
  GR_D3D_StartFrame();
  Batch_DrawCount = 0;
  testing::internal::GetCapturedStdout();
}

void CRenderTest::TearDown() {
  testing::internal::CaptureStdout();
  GR_D3D_EndFrame(true);
  testing::internal::GetCapturedStdout();
}

SImage CRenderTest::ReadBack() {
  Batch_Flush();
  SImage image;
  image.width = kTargetWidth;
  image.height = kTargetHeight;
  image.pixels.resize(size_t(kTargetWidth) * kTargetHeight * 4);
  // GL returns the bottom row first, so the rows land here and are copied in reverse: with 64
  // rows, image row 0 comes from row 63.
  std::vector<uint8_t> rows(image.pixels.size());
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, kTargetWidth, kTargetHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t rowBytes = size_t(kTargetWidth) * 4;
  for (int32_t y = 0; y < kTargetHeight; ++y) {
    std::memcpy(image.pixels.data() + size_t(y) * rowBytes, rows.data() + size_t(kTargetHeight - 1 - y) * rowBytes,
                rowBytes);
  }
  return image;
}

// Reads the whole target on each call; a test checking many pixels does better with one ReadBack.
TPixel CRenderTest::Pixel(int32_t x, int32_t y) {
  const SImage image = ReadBack();
  const uint8_t* p = image.At(x, y);
  return {p[0], p[1], p[2], p[3]};
}

void CRenderTest::ExpectMatchesReference(const SImage& image, const std::string& name, int32_t tolerance,
                                         int32_t allowed) {
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/rendering/references/" + name + ".png";
  std::string error;
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  // Only the exact value 1 rewrites the reference, and then nothing is compared.
  if (update && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(Image_WritePng(reference, image, error)) << error;
    return;
  }
  const std::string actual = ProcessTempPath(name) + ".actual.png";
  ASSERT_TRUE(Image_WritePng(actual, image, error)) << error;
  std::string message;
  const bool matches = Image_CompareFiles(actual, reference, tolerance, allowed, message);
  EXPECT_TRUE(matches) << name << " (" << actual << "): " << message;
  if (matches) std::filesystem::remove(actual);  // kept beside its diff only when it differs
}

CDrawCallCounter::CDrawCallCounter() {
  DrawCalls = 0;
  RealDrawArrays = gl.DrawArrays;
  gl.DrawArrays = CountingDrawArrays;
}

CDrawCallCounter::~CDrawCallCounter() { gl.DrawArrays = RealDrawArrays; }

int32_t CDrawCallCounter::Count() const {
  // Pending vertices have not reached glDrawArrays yet. The flush also ends the current batch, so
  // asking between two draws can keep them from being merged.
  Batch_Flush();
  return DrawCalls;
}

CCapabilityOverride::CCapabilityOverride(bool npotTextures, int32_t maxTextureSize)
    : m_Npot(GraphicsDevice.npotTextures), m_MaxSize(GraphicsDevice.maxTextureSize) {
  GraphicsDevice.npotTextures = npotTextures;
  GraphicsDevice.maxTextureSize = maxTextureSize;
}

CCapabilityOverride::~CCapabilityOverride() {
  GraphicsDevice.npotTextures = m_Npot;
  GraphicsDevice.maxTextureSize = m_MaxSize;
}

// The kind is the vertex size in bytes: position and colour make 16, texture coordinates 24, a
// normal as well 36. Any value other than 16 or 24 is written as SVertex36.
void DrawTriangle(int32_t kind, const float (&points)[3][2], uint32_t colour, int32_t type) {
  void* room = Batch_AllocVertices(type, GraphicsDevice.whiteTexture, kind, 3);
  for (int i = 0; i < 3; ++i) {
    const float x = points[i][0], y = points[i][1];
    if (kind == 16) {
      static_cast<SVertex16*>(room)[i] = {x, y, 0, colour};
    } else if (kind == 24) {
      static_cast<SVertex24*>(room)[i] = {x, y, 0, colour, 0.5f, 0.5f};
    } else {
      static_cast<SVertex36*>(room)[i] = {x, y, 0, 0, 0, -1, colour, 0.5f, 0.5f};
    }
  }
}

// The triangles share the diagonal from (x1, y0) to (x0, y1) and wind the same way, so culling
// treats both alike.
void DrawRectangle(float x0, float y0, float x1, float y1, uint32_t colour) {
  auto* v = static_cast<SVertex16*>(Batch_AllocVertices(PR_TRIANGLELIST, GraphicsDevice.whiteTexture, 16, 6));
  v[0] = {x0, y0, 0, colour};
  v[1] = {x1, y0, 0, colour};
  v[2] = {x0, y1, 0, colour};
  v[3] = {x1, y0, 0, colour};
  v[4] = {x1, y1, 0, colour};
  v[5] = {x0, y1, 0, colour};
}

void PrintTo(const TPixel& pixel, std::ostream* out) {
  *out << "(" << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2]) << ", " << int(pixel[3]) << ")";
}
