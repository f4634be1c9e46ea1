// Assets of the game-file writer: sprites (SPRT), backgrounds (BGND), texture
// pages (TXTR) with their entries (TPAG), embedded images (EMBI) and paths (PATH).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sprite record. Frames have no texture-page entries; packed masks, when
// asked for, are solid inside the bounding box.
struct SGameSprite {
  std::string name;
  int32_t width = 1, height = 1;
  int32_t xOrigin = 0, yOrigin = 0;
  bool bboxGiven = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // default: the whole frame
  int32_t bboxMode = 0;
  int32_t frames = 1;
  bool precise = false, transparent = true, smooth = false, preload = true;
  int32_t masks = 0;       // packed masks written
  bool extended = false;   // the extended record form (frame count -1)
  int32_t kind = 0;        // extended form: 0 bitmap, 1 vector, 2 skeleton, other
  float playbackSpeed = 30.0f;
  int32_t speedType = 0;
  // Frame i lies on the entries[i]-th page_entry line (no entry past the
  // list or for a negative index).
  std::vector<int32_t> entries;
  // The mask pixels, rows of 'x' (solid) and '.', the same in every mask;
  // empty: solid inside the box.
  std::vector<std::string> maskRows;
  // Kind 2: the skeleton's JSON and atlas texts (stored scrambled) and its
  // page picture (PNG bytes as they are), shown as pageWidth x pageHeight.
  std::string skeletonJson, skeletonAtlas;
  std::vector<uint8_t> skeletonPng;
  int32_t skeletonPageWidth = 0, skeletonPageHeight = 0;
  // Kind 1: the vector data written after the record's entries; empty:
  // data with `frames` empty frames and no items.
  std::vector<uint8_t> vectorData;
};

// A background record. With a page it has a texture-page entry of its size
// on a texture page without an image; the tile-set fields are written for
// record versions 2 and above in version-2 content.
struct SGameBackground {
  std::string name;
  int32_t width = 1, height = 1;
  bool transparent = false, smooth = false, preload = true;
  bool page = true;
  uint32_t version = 2;
  int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0;
  int32_t tiles = 0, frames = 1;
  int64_t frameTime = 0;       // microseconds
  std::vector<uint32_t> ids;   // missing ids: tile t at every frame
  int32_t texture = 0;         // page index in the entry
  int32_t sourceWidth = -1, sourceHeight = -1;  // the entry's stored size; -1: the size
};

// A texture page: a PNG or "RAW " image of one colour (bytes red, green,
// blue, alpha from the low byte of fill up).
struct SGameTexture {
  bool raw = false;
  int32_t width = 1, height = 1;
  uint32_t fill = 0xFFFFFFFF;
  uint32_t rawFormat = 0;  // 1: 16-bit RGBA4444 pixels
  uint32_t rawBytes = 0xFFFFFFFF;  // pixel bytes written after the RAW header (default: all)
  bool scalable = false;
  uint32_t mip = 0;
};

// A texture-page entry of its own (after the backgrounds' entries in TPAG).
struct SGamePageEntry {
  int32_t source[4] = {0, 0, 1, 1};
  int32_t target[4] = {0, 0, 1, 1};
  int32_t full[2] = {1, 1};
  int32_t texture = 0;
};

struct SGameEmbedded {
  std::string name;
  int32_t entry = -1;  // index of a page_entry line; -1: none
};

// A sound (SOND record) and the AUDO entry it plays from.
struct SGameSound {
  std::string name;
  int32_t kind = 0;          // 0 a WAV image, 100 a streamed file, 102 Ogg decoded while playing, 103 decoded whole
  std::string extension = ".wav";
  std::string file;          // the file name (empty: the name and the extension)
  float volume = 1.0f;
  int32_t group = 0;
  int32_t audio = -1;        // index of its AUDO entry; -1: none (offset 0 in SOND word 8 stays the index)
};

// A shader (SHDR entry): source pair 0 compiled by the runner, pairs 1..3
// kept; `absent` writes a 0 offset in the list instead of an entry.
struct SGameShader {
  std::string name;
  bool absent = false;
  int32_t kind = 1;
  int32_t version = -1;  // -1: the classic entry; 0 and above: the extended entry with this version word
  bool hasSources = true;
  std::string vertex, fragment;
  std::vector<std::string> attributes;
};

struct SGamePathPoint {
  float x = 0, y = 0, speed = 100;
};

struct SGamePath {
  std::string name;
  int32_t kind = 0;  // 0 straight, 1 smooth (stored as written)
  bool closed = false;
  int32_t precision = 4;
  std::vector<SGamePathPoint> points;
};

struct SGameDescription;

namespace gamewriter {

class CChunk;

// Lines of the asset statements: "sprite ..." and "background ..." (one
// line each) and "path ..." blocks of "point X Y [SPEED]" lines ending with "end".
class CAssetParser {
 public:
  explicit CAssetParser(SGameDescription& game) : m_Game(game) {}
  // Whether these tokens belong to the asset parser (an asset statement or
  // the inside of an open path block).
  bool Takes(const std::vector<std::string>& tokens) const;
  // Parses one line it takes; false with a message.
  bool Line(const std::vector<std::string>& tokens, std::string& error);
  // The name of an unfinished block, or empty.
  std::string Unfinished() const;

 private:
  SGameDescription& m_Game;
  bool m_InPath = false;
};

// Writes the SPRT, BGND, TPAG, TXTR, EMBI or PATH chunk of the game.
void WriteAssetChunk(CChunk& chunk, const SGameDescription& game);
// Lines "shader NAME ..." and "shader_absent".
bool ShaderLine(SGameDescription& game, const std::vector<std::string>& tokens, std::string& error);
// Writes the SHDR chunk.
void WriteShaderChunk(CChunk& chunk, const SGameDescription& game);

}  // namespace gamewriter

namespace gamewriter {

// The image bytes of a texture page.
std::vector<uint8_t> TexturePageImage(const SGameTexture& texture);
// Lines "texture png|raw W H ...", "page_entry ...", "embedded NAME [ENTRY]"
// and "embedded_version N"; false with a message.
bool TexturePageLine(SGameDescription& game, const std::vector<std::string>& tokens, std::string& error);

}  // namespace gamewriter
