// Sprite drawing against a raw GL ES 2 renderer on the same offscreen
// context: 20,000 sprites a frame drawn with CSprite::Draw (draw_sprite_ext's
// back end) at varying position, scale, rotation and alpha, frames taken
// from one 64 x 64 texture page of 8 x 8 frames of 8 x 8 pixels; the raw side
// computes the same four corners and writes the same quads into one buffer,
// drawn with one call per 16,384 vertices. glFinish ends every frame;
// nothing is read back. Prints milliseconds per frame of each side and the
// ratio (target: at most 1.25).
//   sprite_bench [SPRITES [FRAMES]]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawing/sprite.h"
#include "gl_bench_device.h"
#include "raw_quads.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/shader_program.h"
#include "rendering/texture_page.h"
#include "rendering/texture_table.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kPage = 64, kFrame = 8, kFrames = 64;

struct SItem {
  float x, y, xscale, yscale, angle, alpha;
  uint32_t colour;
  int32_t frame;
};

// The item as it moves in frame f.
SItem At(const SItem& item, int32_t f) {
  SItem i = item;
  i.angle += float(f);
  i.x += float(f % 16);
  return i;
}

double RunSprites(const CSprite& sprite, const std::vector<SItem>& items, int32_t frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < frames; ++frame) {
    GR_D3D_StartFrame();
    GR_D3D_SetView2D(0, 0, float(kWidth), float(kHeight), 0);  // the room's view: culling sees the whole window
    GR_MarkViewBoundsDirty();
    GR_Clear(0xFF000000u);
    for (const SItem& item : items) {
      const SItem i = At(item, frame);
      sprite.Draw(i.frame, i.colour, i.x, i.y, i.xscale, i.yscale, i.angle, i.alpha);
    }
    GR_D3D_EndFrame(true);
    gl.Finish();
  }
  return BenchSeconds(start) * 1000 / frames;
}

// The quad of one sprite: origin (4, 4), the frame's cell of the page.
void PutSprite(SVertex24* v, const SItem& i) {
  const float left = -4 * i.xscale, top = -4 * i.yscale, right = 4 * i.xscale, bottom = 4 * i.yscale;
  const float a = i.angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
  const float px[4] = {left, right, right, left}, py[4] = {top, top, bottom, bottom};
  float x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = i.x + c * px[k] + s * py[k];
    y[k] = i.y - s * px[k] + c * py[k];
  }
  const int32_t frame = ((i.frame % kFrames) + kFrames) % kFrames;
  const float u0 = float(frame % 8 * kFrame) / kPage, v0 = float(frame / 8 * kFrame) / kPage;
  const float u1 = u0 + float(kFrame) / kPage, v1 = v0 + float(kFrame) / kPage;
  const uint32_t colour = (i.colour & 0xFFFFFF) | (uint32_t(i.alpha * 255) << 24);
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  const int order[6] = {0, 1, 2, 2, 3, 0};
  for (int k = 0; k < 6; ++k) v[k] = {x[order[k]], y[order[k]], 0, colour, us[order[k]], vs[order[k]]};
}

double RunRaw(const std::vector<SItem>& items, GLuint textureName, int32_t frames) {
  return RunRawQuads(items.size(), textureName, frames,
                     [&](SVertex24* v, size_t i, int32_t frame) { PutSprite(v, At(items[i], frame)); });
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int32_t frames = argc > 2 ? std::atoi(argv[2]) : 300;
  int saved = -1;
  if (!StartBenchDevice("sprite_bench", kWidth, kHeight, &saved)) return 1;
  std::vector<uint8_t> pixels(kPage * kPage * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 | 3);
  const int32_t texture = Texture_CreateFromMemory(kPage, kPage, pixels.data(), uint32_t(pixels.size()));
  // The page's 64 entries, as the game file holds them.
  std::vector<uint8_t> entries(size_t(kFrames) * kTexturePageEntrySize);
  CSprite sprite;
  sprite.m_width = sprite.m_height = kFrame;
  sprite.m_xOrigin = sprite.m_yOrigin = kFrame / 2;
  sprite.m_frameCount = kFrames;
  for (int32_t f = 0; f < kFrames; ++f) {
    STexturePageEntry e;
    e.sourceX = int16_t(f % 8 * kFrame);
    e.sourceY = int16_t(f / 8 * kFrame);
    e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = e.fullWidth = e.fullHeight = kFrame;
    e.targetX = e.targetY = 0;
    e.texture = int16_t(texture);
    std::memcpy(entries.data() + size_t(f) * kTexturePageEntrySize, &e, kTexturePageEntrySize);
    sprite.m_pageEntries.push_back(entries.data() + size_t(f) * kTexturePageEntrySize);
  }
  sprite.ComputeCullRadius();
  sprite.m_name = "bench";
  RestoreStandardOutput(saved);

  std::vector<SItem> items(static_cast<size_t>(count));
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (SItem& i : items) {
    i.x = float(next() % (kWidth - 32) + 8);
    i.y = float(next() % (kHeight - 16) + 8);
    i.xscale = 0.5f + float(next() % 100) / 100;
    i.yscale = 0.5f + float(next() % 100) / 100;
    i.angle = float(next() % 360);
    i.alpha = 0.25f + float(next() % 75) / 100;
    i.colour = next() & 0xFFFFFF;
    i.frame = int32_t(next() % kFrames);
  }
  STexture* object = Texture_GetObject(texture);
  RunSprites(sprite, items, 1);  // warm-up: the page's upload and the shader variant
  RunRaw(items, object->glTexture, 1);
  double drawn = 0, raw = 0;
  for (int round = 0; round < 2; ++round) {  // alternate the sides, keep the better of two
    const double a = RunSprites(sprite, items, frames / 2), r = RunRaw(items, object->glTexture, frames / 2);
    drawn = round == 0 ? a : std::min(drawn, a);
    raw = round == 0 ? r : std::min(raw, r);
  }
  std::printf("%d sprites, %d frames a side\n", count, frames);
  std::printf("CSprite::Draw: %.2f ms/frame\nraw GL:        %.2f ms/frame\nratio:         %.2f (target at most 1.25)\n",
              drawn, raw, drawn / raw);
  sprite.m_pageEntries.clear();
  return 0;
}
