// Liquid particles drawn as sprite quads: every selected particle exactly
// once across the batch's requests, frames counted from the end, the
// selection by type mask and category, the alpha clamps and the smallest
// angle that turns the quads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "drawing/sprite.h"
#include "gl_harness.h"
#include "physics/particles/particle_flags.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "rendering/graphics_device.h"
#include "rendering/render_state.h"

namespace { namespace VANTOR_UNITY_ID {

class ParticleDrawTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    m_world = std::make_unique<CPhysicsWorld>(60, 1.0f);  // a metre a pixel
  }
  void TearDown() override {
    Batch_Flush();
    m_world.reset();
    CRenderTest::TearDown();
  }
  // A sprite of frames of size x size pixels, frame k filled with colours[k].
  static int32_t MakeSprite(int32_t size, const std::vector<uint32_t>& colours) {
    const int32_t frames = int32_t(colours.size());
    std::vector<uint32_t> pixels(size_t(size * size * frames));
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size * frames; ++x) pixels[size_t(y * size * frames + x)] = colours[size_t(x / size)];
    const int32_t index = Sprite_AddEmpty();
    Sprite_Get(index)->CreateFromImage(reinterpret_cast<const uint8_t*>(pixels.data()), size * frames, size, frames,
                                       false, false, false, 0, 0, true);
    return index;
  }
  CPhysicsParticles& Particles() { return m_world->Particles(); }
  static const SVertex24* Pending() { return reinterpret_cast<const SVertex24*>(Batch_PendingData()); }

  std::unique_ptr<CPhysicsWorld> m_world;
};

// 3,000 one-pixel quads added together: 2,730 in the first request and 270 in
// the second, each pixel lit once, by both draws.
TEST_F(ParticleDrawTest, ManyParticlesSplitIntoWholeQuadsEachDrawnOnce) {
  const int32_t sprite = MakeSprite(1, {Rgba(255, 255, 255, 255)});
  for (int32_t i = 0; i < 3000; ++i)
    Particles().CreateParticle(0, Rgba(100, 0, 0, 0), 0, float(i % 60), float(i / 60), 0, 0, 1);
  for (bool ext : {false, true}) {
    SCOPED_TRACE(ext ? "draw_ext" : "draw");
    GR_D3D_SetBlendMode(0);
    GR_Clear(Rgba(0, 0, 0, 255));
    GR_D3D_SetBlendMode(1);  // added: a pixel drawn twice would show 200
    Batch_Flush();
    if (ext)
      Particles().DrawExt(0, 0, sprite, 0, Rgba(100, 0, 0, 0), 1, 1, 0, 1);
    else
      Particles().Draw(0, 0, sprite, 0);
    // The first request of 2,730 quads went out when the second did not fit.
    EXPECT_EQ(Batch_PendingVertices(), 270 * 6);
    const SImage image = ReadBack();
    int32_t once = 0, other = 0;
    for (int32_t y = 0; y < kTargetHeight; ++y)
      for (int32_t x = 0; x < kTargetWidth; ++x) {
        const uint8_t red = image.At(x, y)[0];
        const bool lit = x < 60 && y < 50;
        if (lit && red >= 99 && red <= 101)
          ++once;
        else if (lit || red != 0)
          ++other;
      }
    EXPECT_EQ(once, 3000);
    EXPECT_EQ(other, 0);
  }
  GR_D3D_SetBlendMode(0);
}

// Frame -1 of four is the last; out-of-range frames wrap.
TEST_F(ParticleDrawTest, FramesCountFromTheEnd) {
  const std::vector<uint32_t> colours = {Rgba(255, 0, 0, 255), Rgba(0, 255, 0, 255), Rgba(0, 0, 255, 255),
                                         Rgba(255, 255, 0, 255)};
  const int32_t sprite = MakeSprite(4, colours);
  Particles().CreateParticle(0, 0xFFFFFF, 0, 10, 10, 0, 0, 1);
  const struct {
    int32_t frame, shown;
  } kFrames[] = {{-1, 3}, {-4, 0}, {5, 1}, {2, 2}, {-6, 2}};
  for (const auto& c : kFrames) {
    GR_Clear(Rgba(0, 0, 0, 255));
    Particles().Draw(0, 0, sprite, c.frame);
    EXPECT_EQ(Pixel(11, 11), PixelOf(colours[size_t(c.shown)])) << "frame " << c.frame;
  }
}

// Flags 0 (water) are drawn whatever the mask; other flags need a shared bit;
// a category other than 0 must match.
TEST_F(ParticleDrawTest, SelectionByTypeMaskAndCategory) {
  const int32_t sprite = MakeSprite(1, {Rgba(255, 255, 255, 255)});
  CPhysicsParticles& p = Particles();
  p.CreateParticle(0, 0, 1, 0, 0, 0, 0, 1);
  p.CreateParticle(PARTICLE_WALL, 0, 1, 1, 0, 0, 0, 1);
  p.CreateParticle(PARTICLE_VISCOUS, 0, 2, 2, 0, 0, 0, 1);
  p.CreateParticle(PARTICLE_WALL | PARTICLE_VISCOUS, 0, 2, 3, 0, 0, 0, 1);
  const struct {
    uint32_t mask;
    int32_t category;
    int32_t quads;
  } kCases[] = {{0, 0, 1}, {PARTICLE_WALL, 0, 3}, {PARTICLE_VISCOUS | PARTICLE_WALL, 0, 4},
                {PARTICLE_WALL, 1, 2},  {0, 2, 0},            {PARTICLE_VISCOUS, 2, 2},
                {0xFFFFFFFF, 3, 0}};
  for (const auto& c : kCases) {
    Batch_Flush();
    p.Draw(c.mask, c.category, sprite, 0);
    EXPECT_EQ(Batch_PendingVertices(), 6 * c.quads) << "mask " << c.mask << " category " << c.category;
  }
}

// The alpha of draw_ext is clamped to 0..255; colours of draw are the particles' own.
TEST_F(ParticleDrawTest, ColoursAndAlphaClamps) {
  const int32_t sprite = MakeSprite(2, {Rgba(255, 255, 255, 255)});
  Particles().CreateParticle(0, 0x123456, 0, 5, 5, 0, 0, 0.5f);
  const struct {
    float alpha;
    uint32_t top;
  } kAlphas[] = {{1.5f, 255}, {-1, 0}, {0.5f, 127}, {1, 255}};
  for (const auto& c : kAlphas) {
    Batch_Flush();
    Particles().DrawExt(0, 0, sprite, 0, 0xABCDEF, 1, 1, 0, c.alpha);
    ASSERT_EQ(Batch_PendingVertices(), 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Pending()[k].colour, c.top << 24 | 0xABCDEFu) << c.alpha;
  }
  Batch_Flush();
  Particles().Draw(0, 0, sprite, 0);
  ASSERT_EQ(Batch_PendingVertices(), 6);
  EXPECT_EQ(Pending()[0].colour, 127u << 24 | 0x123456u);
}

// Angles below 0.001 radians leave the quad as it is; from there it turns
// counter-clockwise on screen. Corners: top-left, top-right, bottom-right,
// bottom-right, bottom-left, top-left.
TEST_F(ParticleDrawTest, TheSmallestAngleThatTurns) {
  const int32_t sprite = MakeSprite(4, {Rgba(255, 255, 255, 255)});
  Particles().CreateParticle(0, 0, 0, 20, 30, 0, 0, 1);
  const float kPlain[6][2] = {{20, 30}, {28, 30}, {28, 34}, {28, 34}, {20, 34}, {20, 30}};
  Batch_Flush();
  Particles().DrawExt(0, 0, sprite, 0, 0, 2, 1, 0.05f * 0.017453292f, 1);
  ASSERT_EQ(Batch_PendingVertices(), 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Pending()[k].x, kPlain[k][0]) << k;
    EXPECT_EQ(Pending()[k].y, kPlain[k][1]) << k;
  }
  Batch_Flush();
  Particles().DrawExt(0, 0, sprite, 0, 0, 2, 1, 3.14159265f / 2, 1);
  // A quarter turn: the top-right corner (8, 0) goes to (0, -8), above the particle.
  EXPECT_NEAR(Pending()[1].x, 20, 1e-4);
  EXPECT_NEAR(Pending()[1].y, 22, 1e-4);
}

}  }  // namespace
