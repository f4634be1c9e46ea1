/*
 * Reads the asset lines of a text description into an SGameDescription and writes the matching
 * chunks of the game data file from it. CAssetParser::Line picks a parser by the first token; most
 * settings then go through Settings, which pairs an arity function with a setter filling a local
 * record that is appended once the whole line is accepted. WriteAssetChunk is the way out: it
 * chooses a writer by chunk id, and nearly all of them lay out a count, a list of offsets and the
 * records. Sprites, backgrounds and embedded images point into TPAG by computed offset, so
 * PageEntryAt and WritePageEntries must agree on entry order and size.
 */
#include "game_writer_assets.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "drawing/skeleton_sprite.h"
#include "game_writer_internal.h"
#include "vector_writer.h"

namespace gamewriter {

namespace {

// The whole text must be consumed, so "1.5x" is refused. The empty text needs its own test: strtof
// would stop at once on the terminator and look like success. value is overwritten even when the
// result is false.
bool Real(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return *end == '\0';
}

// The arity of a key that takes every token after it.
constexpr int kRestOfLine = -2;

// Reads "key v..." settings from tokens[first]; each key takes a fixed count
// of values (or the rest of the line), handed to set(key, values).
template <typename Set>
bool Settings(const std::vector<std::string>& t, size_t first, int (*arity)(const std::string&), Set&& set,
              std::string& error) {
  // i stands on a key each time round. For "sprite s size 16 8 frames 2" with first 2, size is at
  // 2 and takes tokens 3 and 4, so the next key is read at 5.
  for (size_t i = first; i < t.size();) {
    int count = arity(t[i]);
    // Must come before the negative test below, as the marker is negative too. The count may be 0,
    // so such a key with nothing after it is accepted with no values.
    if (count == kRestOfLine) count = int(t.size() - i - 1);
    if (count < 0) {
      error = t[0] + ": unknown setting " + t[i];
      return false;
    }
    // Checked before the iterators are formed, which would otherwise run past the end of the
    // tokens.
    if (i + 1 + size_t(count) > t.size()) {
      error = t[0] + ": " + t[i] + " takes " + std::to_string(count) + " value(s)";
      return false;
    }
    std::vector<std::string> values(t.begin() + long(i) + 1, t.begin() + long(i) + 1 + count);
    // Settings are applied as they are read, so a later error leaves the earlier ones in the
    // caller's record; the callers drop that record on false.
    if (!set(t[i], values, error)) return false;
    i += 1 + size_t(count);
  }
  return true;
}

// SpriteSetting indexes its values without checking how many there are, so the counts here must
// match what it reads. A key listed here with one value but not handled there is parsed as an
// integer and then ignored.
int SpriteArity(const std::string& key) {
  if (key == "size" || key == "origin" || key == "playback" || key == "skeleton" || key == "skeleton_page") return 2;
  if (key == "skeleton_png" || key == "vector") return 1;
  if (key == "vector_rect") return 3;
  if (key == "bbox") return 4;
  if (key == "frames" || key == "precise" || key == "transparent" || key == "smooth" || key == "preload" ||
      key == "bbox_mode" || key == "masks" || key == "form" || key == "kind")
    return 1;
  // These swallow every later token, so they can only be the last setting on a line.
  if (key == "entries" || key == "mask_rows") return kRestOfLine;
  return -1;
}

int BackgroundArity(const std::string& key) {
  if (key == "size" || key == "tile" || key == "border" || key == "source") return 2;
  if (key == "transparent" || key == "smooth" || key == "preload" || key == "page" || key == "version" ||
      key == "columns" || key == "tiles" || key == "frames" || key == "frame_time" || key == "texture")
    return 1;
  if (key == "ids") return kRestOfLine;
  return -1;
}

int PathArity(const std::string& key) {
  if (key == "kind" || key == "smooth" || key == "closed" || key == "precision") return 1;
  return -1;
}

// Applies one setting, with as many values as SpriteArity promised. The array a has room for four
// integers, the most a fixed-count key takes (bbox); a longer integer key needs it enlarged.
bool SpriteSetting(SGameSprite& s, const std::string& key, const std::vector<std::string>& v, std::string& error) {
  int64_t a[4] = {0, 0, 0, 0};
  auto ints = [&](size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!ParseInteger(v[i], a[i])) {
        error = "sprite " + key + ": not an integer: " + v[i];
        return false;
      }
    }
    return true;
  };
  if (key == "mask_rows") {
    for (const std::string& row : v) {
      if (row.find_first_not_of("x.") != std::string::npos) {
        error = "sprite mask_rows: rows of 'x' and '.': " + row;
        return false;
      }
    }
    // Replaces rows given earlier on the line, while entries below adds to what is there. Row
    // lengths are not compared with the sprite's size; WriteSprite treats missing pixels as clear.
    s.maskRows = v;
    return true;
  }
  if (key == "entries") {
    for (const std::string& text : v) {
      int64_t entry = 0;
      if (!ParseInteger(text, entry)) {
        error = "sprite entries: not an integer: " + text;
        return false;
      }
      // Negative or too large indices are kept: WriteSprite writes a zero word for them, which is
      // how a frame without a page entry is described.
      s.entries.push_back(int32_t(entry));
    }
    return true;
  }
  // Opens the path as given, so a relative one depends on the working directory. Binary mode keeps
  // line ends and image bytes unchanged.
  auto readFile = [&](const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "sprite " + key + ": cannot read " + path;
      return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  };
  if (key == "skeleton") return readFile(v[0], s.skeletonJson) && readFile(v[1], s.skeletonAtlas);
  if (key == "vector") {
    std::string bytes;
    if (!readFile(v[0], bytes)) return false;
    s.vectorData.assign(bytes.begin(), bytes.end());
    return true;
  }
  if (key == "vector_rect") {
    int64_t w = 0, h = 0, colour = 0;
    if (!ParseInteger(v[0], w) || !ParseInteger(v[1], h) || !ParseInteger(v[2], colour)) {
      error = "sprite vector_rect takes a width, a height and a colour";
      return false;
    }
    // Fills the same field as the vector key, so the later of the two on a line wins.
    s.vectorData = VectorWriter_Write(
        VectorWriter_Sprite({VectorWriter_Rectangle(1, 0, 0, float(w), float(h), uint32_t(colour))}, float(w), float(h)));
    return true;
  }
  if (key == "skeleton_png") {
    std::string bytes;
    if (!readFile(v[0], bytes)) return false;
    s.skeletonPng.assign(bytes.begin(), bytes.end());
    return true;
  }
  if (key == "skeleton_page") {
    if (!ints(2)) return false;
    s.skeletonPageWidth = int32_t(a[0]);
    s.skeletonPageHeight = int32_t(a[1]);
    SGameTexture page;
    page.width = s.skeletonPageWidth;
    page.height = s.skeletonPageHeight;
    // An image is generated only when no PNG has been read yet, and a later skeleton_png
    // overwrites it. The page size can thus be given on either side of skeleton_png without losing
    // the file's bytes.
    if (s.skeletonPng.empty()) s.skeletonPng = TexturePageImage(page);
    return true;
  }
  if (key == "form") {
    if (v[0] != "classic" && v[0] != "extended") {
      error = "sprite form is classic or extended";
      return false;
    }
    s.extended = v[0] == "extended";
  } else if (key == "playback") {
    if (!Real(v[0], s.playbackSpeed) || !ParseInteger(v[1], a[0])) {
      error = "sprite playback takes a speed and a speed type";
      return false;
    }
    s.speedType = int32_t(a[0]);
  } else if (key == "size") {
    if (!ints(2)) return false;
    s.width = int32_t(a[0]);
    s.height = int32_t(a[1]);
  } else if (key == "origin") {
    if (!ints(2)) return false;
    s.xOrigin = int32_t(a[0]);
    s.yOrigin = int32_t(a[1]);
  } else if (key == "bbox") {
    if (!ints(4)) return false;
    // Without this flag WriteSprite ignores the four fields and takes the full sprite area.
    s.bboxGiven = true;
    s.left = int32_t(a[0]);
    s.top = int32_t(a[1]);
    s.right = int32_t(a[2]);
    s.bottom = int32_t(a[3]);
  } else {
    // Every remaining key takes a single integer, so it is parsed once here; for the flags any
    // non-zero value means true.
    if (!ints(1)) return false;
    int32_t n = int32_t(a[0]);
    if (key == "frames") s.frames = n;
    else if (key == "precise") s.precise = n != 0;
    else if (key == "transparent") s.transparent = n != 0;
    else if (key == "smooth") s.smooth = n != 0;
    else if (key == "preload") s.preload = n != 0;
    else if (key == "bbox_mode") s.bboxMode = n;
    else if (key == "masks") s.masks = n;
    else if (key == "kind") s.kind = n;
  }
  return true;
}

// All background settings are integers, so they are parsed together before the key is looked at.
// Only ids can arrive with no values, and its branch is the one that never reads a[0].
bool BackgroundSetting(SGameBackground& b, const std::string& key, const std::vector<std::string>& v,
                       std::string& error) {
  std::vector<int64_t> a(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (!ParseInteger(v[i], a[i])) {
      error = "background " + key + ": not an integer: " + v[i];
      return false;
    }
  }
  if (key == "ids") {
    for (int64_t id : a) b.ids.push_back(uint32_t(id));
  } else if (key == "size") {
    b.width = int32_t(a[0]);
    b.height = int32_t(a[1]);
  } else if (key == "tile") {
    b.tileWidth = int32_t(a[0]);
    b.tileHeight = int32_t(a[1]);
  } else if (key == "source") {
    b.sourceWidth = int32_t(a[0]);
    b.sourceHeight = int32_t(a[1]);
  } else if (key == "border") {
    b.borderX = int32_t(a[0]);
    b.borderY = int32_t(a[1]);
  } else if (key == "frame_time") {
    // Kept at 64 bits, unlike its neighbours, because WriteBackground writes it as two words.
    b.frameTime = a[0];
  } else {
    int32_t n = int32_t(a[0]);
    if (key == "transparent") b.transparent = n != 0;
    else if (key == "smooth") b.smooth = n != 0;
    else if (key == "preload") b.preload = n != 0;
    else if (key == "page") b.page = n != 0;
    else if (key == "version") b.version = uint32_t(n);
    else if (key == "columns") b.columns = n;
    else if (key == "tiles") b.tiles = n;
    else if (key == "frames") b.frames = n;
    else if (key == "texture") b.texture = n;
  }
  return true;
}

// The general header's version-2 flag as the loader reads it (the word at
// +44, which is the room count at level 7 and below).
bool Version2(const SGameDescription& g) {
  // At level 7 two rooms therefore give the version-2 layouts even if major is 1, and a single
  // room gives the older ones even if major is 2.
  int32_t word = g.formatLevel <= 7 ? int32_t(g.roomOrder.size()) : g.major;
  return word > 1;
}

// Declared ahead because WriteSprite needs the TPAG offsets, whose layout is defined further down
// beside the chunk's writer.
uint32_t BackgroundEntryCount(const SGameDescription& game);
uint32_t PageEntryAt(const SGameDescription& game, uint32_t entry);

void WriteSprite(CChunk& c, const SGameSprite& s, const SGameDescription& game, bool version2) {
  c.StringRef(s.name);
  // The bounds are inclusive: a 16 by 8 sprite without a bbox gets left 0, top 0, right 15, bottom
  // 7.
  int32_t left = s.bboxGiven ? s.left : 0, top = s.bboxGiven ? s.top : 0;
  int32_t right = s.bboxGiven ? s.right : s.width - 1, bottom = s.bboxGiven ? s.bottom : s.height - 1;
  // The file order is left, right, bottom, top, which differs from the left, top, right, bottom of
  // the text line.
  for (int32_t word : {s.width, s.height, left, right, bottom, top}) c.I32(word);
  for (bool flag : {s.transparent, s.smooth, s.preload}) c.U32(flag ? 1 : 0);
  c.I32(s.bboxMode);
  c.U32(s.precise ? 1 : 0);
  c.I32(s.xOrigin);
  c.I32(s.yOrigin);
  // Writes exactly count words, one per frame, whatever the length of s.entries; frames beyond the
  // list get 0. Indices count the page_entry lines, which follow the backgrounds' entries in TPAG:
  // with two paged backgrounds, index 3 is entry 5 there.
  auto entries = [&](int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t entry = size_t(i) < s.entries.size() ? s.entries[size_t(i)] : -1;
      if (entry >= 0 && size_t(entry) < game.pageEntries.size())
        c.ChunkRef("TPAG", PageEntryAt(game, BackgroundEntryCount(game) + uint32_t(entry)));
      else
        c.U32(0);  // no texture-page entry
    }
  };
  // Mask rows, when given, decide alone and the bounding box plays no part. Rows that are missing
  // or too short count as clear.
  auto solid = [&](int32_t x, int32_t y) {
    if (s.maskRows.empty()) return x >= left && x <= right && y >= top && y <= bottom;
    return size_t(y) < s.maskRows.size() && size_t(x) < s.maskRows[size_t(y)].size() &&
           s.maskRows[size_t(y)][size_t(x)] == 'x';
  };
  // The part shared by the classic form and kind 0: frame references, the mask count, then the
  // masks. All masks of a sprite are the same picture, repeated s.masks times.
  auto tail = [&](int32_t frames) {
    entries(frames);
    c.I32(s.masks);
    // Rows are rounded up to whole bytes, so a width of 10 takes 2 bytes per row.
    int32_t rowBytes = (s.width + 7) / 8;
    for (int32_t m = 0; m < s.masks; ++m) {
      for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t b = 0; b < rowBytes; ++b) {
          uint8_t bits = 0;
          for (int32_t k = 0; k < 8; ++k) {
            int32_t x = b * 8 + k;
            // The leftmost pixel is the highest bit: at width 10, x = 9 is bit 0x40 of the second
            // byte. The test against the width leaves the padding bits at the row's end clear.
            if (x < s.width && solid(x, y)) bits |= uint8_t(0x80 >> k);
          }
          c.U8(bits);
        }
      }
    }
  };
  if (!s.extended) {
    c.I32(s.frames);
    // With no frames tail writes no references, so this extra zero stands directly before the mask
    // count, in the version-2 layout only.
    if (version2 && s.frames == 0) c.I32(0);
    tail(s.frames);
    return;
  }
  // Stands where the classic form has its frame count, which is what tells the two forms apart.
  c.I32(-1);
  c.U32(1);  // version word
  c.I32(s.kind);
  if (version2) {
    c.F32(s.playbackSpeed);
    c.I32(s.speedType);
  }
  if (s.kind == 0) {
    // The frame-count word is always there; without the version-2 flag the
    // reader skips it and no entries follow, only the masks.
    c.I32(s.frames);
    tail(version2 ? s.frames : 0);
  } else if (s.kind == 1) {
    c.U32(8);  // vector data version
    c.I32(s.frames);
    entries(s.frames);
    std::vector<uint8_t> data = s.vectorData;
    // Without given data an empty vector sprite is written with as many frames as the record
    // declares. The clamp matters because a negative count turned into size_t would ask for a huge
    // vector.
    if (data.empty()) {
      SVectorWriterSprite empty;
      empty.frames.resize(size_t(std::max(s.frames, 0)));
      data = VectorWriter_Write(empty);
    }
    for (uint8_t b : data) c.U8(b);
  } else if (s.kind == 2) {
    c.U32(0);
    // The three lengths come before the data, in the order the blocks follow: skeleton text,
    // atlas, PNG. A reader needs them to find where each block ends.
    c.U32(uint32_t(s.skeletonJson.size()));
    c.U32(uint32_t(s.skeletonAtlas.size()));
    c.U32(uint32_t(s.skeletonPng.size()));
    c.I32(s.skeletonPageWidth);
    c.I32(s.skeletonPageHeight);
    for (const std::string* text : {&s.skeletonJson, &s.skeletonAtlas}) {
      // Scrambling works in place, so it is done on a copy and the description stays unchanged.
      // The PNG is written as it is.
      std::vector<uint8_t> bytes(text->begin(), text->end());
      SkeletonText_Scramble(bytes.data(), bytes.size());
      for (uint8_t b : bytes) c.U8(b);
    }
    for (uint8_t b : s.skeletonPng) c.U8(b);
  }
}

// The texture-page entries: one per background with a page, in order, then
// the page_entry lines; 22 bytes each after the chunk's list of their offsets.
uint32_t BackgroundEntryCount(const SGameDescription& game) {
  uint32_t count = 0;
  for (const SGameBackground& b : game.backgrounds) count += b.page ? 1 : 0;
  return count;
}
uint32_t PageEntryCount(const SGameDescription& game) {
  return BackgroundEntryCount(game) + uint32_t(game.pageEntries.size());
}
// The offset within the chunk: the count word, one offset word per entry, then the entries. With 3
// entries the list ends at 16, so entry 2 starts at 60. Any change to the entry size in
// WritePageEntries has to be made here too.
uint32_t PageEntryAt(const SGameDescription& game, uint32_t entry) {
  return 4 + 4 * PageEntryCount(game) + 22 * entry;
}

void WritePageEntries(CChunk& c, const SGameDescription& game) {
  const uint32_t count = PageEntryCount(game);
  c.U32(count);
  for (uint32_t i = 0; i < count; ++i) c.LocalRef(PageEntryAt(game, i));
  // Low byte first, keeping the low 16 bits; -1 becomes FF FF.
  auto i16 = [&](int32_t value) {
    c.U8(uint8_t(value));
    c.U8(uint8_t(value >> 8));
  };
  for (const SGameBackground& b : game.backgrounds) {
    if (!b.page) continue;
    // A negative source size stands for "same as the background".
    const int32_t sw = b.sourceWidth < 0 ? b.width : b.sourceWidth, sh = b.sourceHeight < 0 ? b.height : b.sourceHeight;
    // Ten values here and the texture after them make eleven 16-bit fields, the 22 bytes
    // PageEntryAt counts on.
    for (int32_t value : {0, 0, sw, sh, 0, 0, b.width, b.height, b.width, b.height}) i16(value);
    i16(b.texture);
  }
  // These come after all background entries, the order the sprite and embedded references assume.
  // Source, target and full must supply ten values between them to keep the entry at 22 bytes.
  for (const SGamePageEntry& e : game.pageEntries) {
    for (int32_t value : e.source) i16(value);
    for (int32_t value : e.target) i16(value);
    for (int32_t value : e.full) i16(value);
    i16(e.texture);
  }
}

// The texture lines as pages with their images; without them one page
// without an image when there are entries to lie on it.
void WriteTexturePages(CChunk& c, const SGameDescription& game, bool version2) {
  // Flags and the image reference take 8 bytes; the mip word of version 2 adds 4.
  const uint32_t recordSize = version2 ? 12 : 8;
  if (game.textures.empty()) {
    if (PageEntryCount(game) == 0) {
      c.U32(0);
      return;
    }
    c.U32(1);
    // The one record follows the count word and its own offset word, so it starts at 8.
    c.LocalRef(8);
    c.U32(0);                // flags
    if (version2) c.U32(0);  // mip option
    c.U32(0);                // no image data
    return;
  }
  const uint32_t count = uint32_t(game.textures.size());
  c.U32(count);
  const uint32_t recordsAt = 4 + 4 * count;
  for (uint32_t i = 0; i < count; ++i) c.LocalRef(recordsAt + recordSize * i);
  // Images lie back to back after the last record. With two textures in version 2 the records are
  // at 12 and 24 and the first image at 36.
  uint32_t dataAt = recordsAt + recordSize * count;
  std::vector<std::vector<uint8_t>> images;
  for (const SGameTexture& t : game.textures) {
    // Built here rather than in the final loop because the size of each image fixes where the next
    // one begins. The final loop must write them in this same order.
    images.push_back(TexturePageImage(t));
    c.U32(t.scalable ? 1 : 0);
    if (version2) c.U32(t.mip);
    c.LocalRef(dataAt);
    dataAt += uint32_t(images.back().size());
  }
  for (const std::vector<uint8_t>& image : images)
    for (uint8_t byte : image) c.U8(byte);
}

// Embedded images: the version word, the count, then {name, entry} offsets.
void WriteEmbeddedImages(CChunk& c, const SGameDescription& game) {
  c.U32(game.embeddedVersion);
  c.U32(uint32_t(game.embedded.size()));
  // An embedded image's index counts the page_entry lines, so the backgrounds' entries are skipped
  // first.
  const uint32_t first = BackgroundEntryCount(game);
  for (const SGameEmbedded& image : game.embedded) {
    c.StringRef(image.name);
    if (image.entry >= 0 && size_t(image.entry) < game.pageEntries.size())
      c.ChunkRef("TPAG", PageEntryAt(game, first + uint32_t(image.entry)));
    else
      c.U32(0);
  }
}

// pageEntryAt is used only when the background has a page; the caller passes an offset either way.
void WriteBackground(CChunk& c, const SGameBackground& b, uint32_t pageEntryAt, bool version2) {
  c.StringRef(b.name);
  for (bool flag : {b.transparent, b.smooth, b.preload}) c.U32(flag ? 1 : 0);
  if (b.page) c.ChunkRef("TPAG", pageEntryAt);
  else c.U32(0);
  c.U32(b.version);
  // The tileset part needs both the file's version-2 flag and the background's own version of at
  // least 2; otherwise the record ends here.
  if (!version2 || b.version < 2) return;
  for (int32_t word : {b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.columns, b.frames, b.tiles}) c.I32(word);
  c.U32(0);
  // The 64-bit frame time goes out as its low word, then its high word.
  c.U32(uint32_t(uint64_t(b.frameTime)));
  c.U32(uint32_t(uint64_t(b.frameTime) >> 32));
  // Multiplied in 64 bits so that two large counts cannot overflow. With tiles or frames at zero
  // or below nothing follows, which also keeps the division below from dividing by zero.
  const int64_t count = b.tiles > 0 && b.frames > 0 ? int64_t(b.tiles) * b.frames : 0;
  // Ids not given default to each tile repeated for all its frames: 3 tiles of 2 frames give 0, 0,
  // 1, 1, 2, 2.
  for (int64_t i = 0; i < count; ++i) c.U32(size_t(i) < b.ids.size() ? b.ids[size_t(i)] : uint32_t(i / b.frames));
}

void WritePath(CChunk& c, const SGamePath& p) {
  c.StringRef(p.name);
  c.I32(p.kind);
  c.U32(p.closed ? 1 : 0);
  c.I32(p.precision);
  c.I32(int32_t(p.points.size()));
  for (const SGamePathPoint& point : p.points) {
    c.F32(point.x);
    c.F32(point.y);
    c.F32(point.speed);
  }
}

// A list chunk: the count, the record offsets, then the records.
template <typename T, typename Write>
void WriteList(CChunk& c, const std::vector<T>& items, Write&& write) {
  c.U32(uint32_t(items.size()));
  uint32_t listAt = c.Size();
  // Record sizes are not known until they are written, so the list is reserved as zeros and each
  // slot is filled in just before its record. The write callback has to append to this same chunk.
  c.Zeros(items.size() * 4);
  for (size_t i = 0; i < items.size(); ++i) {
    c.SetLocalRef(listAt + uint32_t(4 * i), c.Size());
    write(items[i]);
  }
}

}  // namespace

// Handles audio_group, audio_image and sound lines. Images are numbered in the order they are
// read, whether by an audio_image line or by a sound's image setting, so moving either kind of
// line shifts the indices that later audio settings refer to.
bool SoundLine(SGameDescription& game, const std::vector<std::string>& t, std::string& error) {
  // "audio_image PATH": an AUDO entry of the file's bytes, for sounds naming it by index.
  auto readImage = [&](const std::string& path, int32_t& index) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = t[0] + ": cannot read " + path;
      return false;
    }
    // Appended at once, before the rest of a sound line is read. The index is the position just
    // filled: the third image gets 2.
    game.audioImages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    index = int32_t(game.audioImages.size()) - 1;
    return true;
  };
  if (t[0] == "audio_group") {
    if (t.size() != 2) {
      error = "audio_group takes a name";
      return false;
    }
    game.audioGroups.push_back(t[1]);
    return true;
  }
  if (t[0] == "audio_image") {
    int32_t index;
    if (t.size() != 2) {
      error = "audio_image takes a file path";
      return false;
    }
    return readImage(t[1], index);
  }
  if (t.size() < 2) {
    error = "sound takes a name";
    return false;
  }
  SGameSound sound;
  sound.name = t[1];
  auto arity = [](const std::string& key) {
    return key == "kind" || key == "file" || key == "extension" || key == "volume" || key == "group" ||
                   key == "preload" || key == "image" || key == "audio"
               ? 1
               : -1;
  };
  auto set = [&](const std::string& key, const std::vector<std::string>& v, std::string& message) {
    int64_t n = 0;
    // The text, float and file keys are dealt with first because everything from the ParseInteger
    // branch on expects an integer.
    if (key == "file") sound.file = v[0];
    else if (key == "extension") sound.extension = v[0];
    else if (key == "volume") {
      if (!Real(v[0], sound.volume)) {
        message = "sound volume: not a number: " + v[0];
        return false;
      }
    } else if (key == "image") {
      // Stores the new image's index in the field the audio key sets directly, so the later of the
      // two on a line wins.
      return readImage(v[0], sound.audio);
    } else if (!ParseInteger(v[0], n)) {
      message = "sound " + key + ": not an integer: " + v[0];
      return false;
    } else if (key == "kind") sound.kind = int32_t(n);
    // Word 7 is the group in the audio engine's records, the preload flag in the legacy ones.
    else if (key == "group" || key == "preload") sound.group = int32_t(n);
    else sound.audio = int32_t(n);
    return true;
  };
  // The plus turns the lambda, which captures nothing, into the function pointer Settings expects.
  if (!Settings(t, 2, +arity, set, error)) return false;
  game.sounds.push_back(sound);
  return true;
}

// While a path is open every line is claimed, whatever its first word, so a stray one is reported
// by Line instead of being read as something else. The line must hold at least one token.
bool CAssetParser::Takes(const std::vector<std::string>& t) const {
  return m_InPath || t[0] == "sprite" || t[0] == "background" || t[0] == "path" || t[0] == "texture" ||
         t[0] == "sound" || t[0] == "audio_image" || t[0] == "audio_group" || t[0] == "shader" || t[0] == "shader_absent" ||
         t[0] == "page_entry" || t[0] == "embedded" || t[0] == "embedded_version";
}

// Empty when no path is open. The last path is the open one because Line appends it before setting
// m_InPath.
std::string CAssetParser::Unfinished() const { return m_InPath ? "path " + m_Game.paths.back().name : ""; }

bool CAssetParser::Line(const std::vector<std::string>& t, std::string& error) {
  if (m_InPath) {
    SGamePath& path = m_Game.paths.back();
    if (t.size() == 1 && t[0] == "end") {
      m_InPath = false;
      return true;
    }
    SGamePathPoint point;
    // The token count is tested before the coordinates are read, so a short line fails without
    // indexing past its end. Without a fourth token the point keeps its default speed.
    if (t[0] != "point" || (t.size() != 3 && t.size() != 4) || !Real(t[1], point.x) || !Real(t[2], point.y) ||
        (t.size() == 4 && !Real(t[3], point.speed))) {
      error = "a path holds lines \"point X Y [SPEED]\" and its end";
      return false;
    }
    path.points.push_back(point);
    return true;
  }
  if (t[0] == "texture" || t[0] == "page_entry" || t[0] == "embedded" || t[0] == "embedded_version")
    return TexturePageLine(m_Game, t, error);
  if (t[0] == "sound" || t[0] == "audio_image" || t[0] == "audio_group") return SoundLine(m_Game, t, error);
  if (t[0] == "shader" || t[0] == "shader_absent") return ShaderLine(m_Game, t, error);
  if (t.size() < 2) {
    error = t[0] + " takes a name";
    return false;
  }
  if (t[0] == "sprite") {
    // Filled locally and appended only on success, so a bad line adds no half-described sprite.
    SGameSprite sprite;
    sprite.name = t[1];
    auto set = [&](const std::string& key, const std::vector<std::string>& v, std::string& message) {
      return SpriteSetting(sprite, key, v, message);
    };
    if (!Settings(t, 2, SpriteArity, set, error)) return false;
    m_Game.sprites.push_back(sprite);
    return true;
  }
  if (t[0] == "background") {
    SGameBackground background;
    background.name = t[1];
    auto set = [&](const std::string& key, const std::vector<std::string>& v, std::string& message) {
      return BackgroundSetting(background, key, v, message);
    };
    if (!Settings(t, 2, BackgroundArity, set, error)) return false;
    m_Game.backgrounds.push_back(background);
    return true;
  }
  // No test for "path" is needed: any other word that Takes accepts has been handled above.
  // Callers must therefore ask Takes first, or an unknown word would open a path.
  SGamePath path;
  path.name = t[1];
  auto set = [&](const std::string& key, const std::vector<std::string>& v, std::string& message) {
    int64_t n;
    if (!ParseInteger(v[0], n)) {
      message = "path " + key + ": not an integer: " + v[0];
      return false;
    }
    if (key == "kind") path.kind = int32_t(n);
    else if (key == "smooth") path.kind = n != 0 ? 1 : 0;
    else if (key == "closed") path.closed = n != 0;
    else path.precision = int32_t(n);
    return true;
  };
  if (!Settings(t, 2, PathArity, set, error)) return false;
  m_Game.paths.push_back(path);
  // From now on lines are read as points of this path until its end line.
  m_InPath = true;
  return true;
}

void WriteAssetChunk(CChunk& c, const SGameDescription& game) {
  const bool version2 = Version2(game);
  if (c.Id() == "SPRT") {
    WriteList(c, game.sprites, [&](const SGameSprite& s) { WriteSprite(c, s, game, version2); });
  } else if (c.Id() == "BGND") {
    // Counts only backgrounds with a page, in list order, just as WritePageEntries emits them. If
    // the second of three has none, the first and third get entries 0 and 1.
    uint32_t entry = 0;
    WriteList(c, game.backgrounds, [&](const SGameBackground& b) {
      WriteBackground(c, b, PageEntryAt(game, entry), version2);
      entry += b.page ? 1 : 0;
    });
  } else if (c.Id() == "TPAG") {
    WritePageEntries(c, game);
  } else if (c.Id() == "TXTR") {
    WriteTexturePages(c, game, version2);
  } else if (c.Id() == "EMBI") {
    WriteEmbeddedImages(c, game);
  } else if (c.Id() == "SOND") {
    WriteList(c, game.sounds, [&](const SGameSound& s) {
      c.StringRef(s.name);
      c.U32(uint32_t(s.kind));
      c.StringRef(s.extension);
      // Without a file setting the name is built from the sound's name and extension: "hit" with
      // ".wav" gives "hit.wav".
      c.StringRef(s.file.empty() ? s.name + s.extension : s.file);
      c.U32(0);
      c.F32(s.volume);
      c.F32(0);
      c.I32(s.group);
      c.I32(s.audio);
    });
  } else if (c.Id() == "AGRP") {
    WriteList(c, game.audioGroups, [&](const std::string& name) { c.StringRef(name); });
  } else if (c.Id() == "AUDO") {
    WriteList(c, game.audioImages, [&](const std::vector<uint8_t>& image) {
      // The size is that of the image alone, without the padding that follows it.
      c.U32(uint32_t(image.size()));
      for (uint8_t byte : image) c.U8(byte);
      // Entries start on four-byte boundaries.
      while (c.Size() % 4) c.U8(0);
    });
  } else {
    // Every id not named above ends here and is filled with the paths, so a new asset chunk needs
    // its own branch before this one.
    WriteList(c, game.paths, [&](const SGamePath& p) { WritePath(c, p); });
  }
}

}  // namespace gamewriter
