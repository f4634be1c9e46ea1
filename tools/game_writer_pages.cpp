// Texture pages, their entries and embedded images of the game-file writer.
#include <zlib.h>

#include "game_writer_assets.h"
#include "game_writer_internal.h"

namespace gamewriter {

namespace {

// PNG stores its integers high byte first, unlike the little-endian words of CChunk and Raw: 258
// becomes 00 00 01 02.
void PutBigU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A PNG chunk is length, type, data and checksum. The length counts the data alone, while the CRC
// covers type and data, which is why start is taken after the length is written. type must have at
// least four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigU32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigU32(out, uint32_t(crc32(0L, out.data() + start, uInt(out.size() - start))));
}

// Builds a picture of one colour. Each row is a filter byte of 0 (no filter) and four bytes per
// pixel, so a 2 by 2 image packs 2 * (1 + 8) = 18 bytes.
std::vector<uint8_t> Png(const SGameTexture& t) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(t.height) * (size_t(t.width) * 4 + 1));
  for (int32_t y = 0; y < t.height; ++y) {
    raw.push_back(0);
    // The low byte of fill goes out first and is red, the top byte is alpha: 0xFF0000FF is opaque
    // red.
    for (int32_t x = 0; x < t.width; ++x)
      for (int shift = 0; shift < 32; shift += 8) raw.push_back(uint8_t(t.fill >> shift));
  }
  // compressBound gives the largest size the packed data can need. compress2 then sets packedSize
  // to the length it used, and the resize drops the rest.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6);
  packed.resize(packedSize);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigU32(header, uint32_t(t.width));
  PutBigU32(header, uint32_t(t.height));
  // Eight bits per channel and colour type 6 (RGBA), then the standard compression and filter
  // methods and no interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

// The image starts with a 16-byte header: four letters, then width, height and format, low byte
// first. The pixels follow without compression.
std::vector<uint8_t> Raw(const SGameTexture& t) {
  std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
  for (uint32_t word : {uint32_t(t.width), uint32_t(t.height), t.rawFormat})
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
  const size_t pixels = size_t(t.width) * size_t(t.height);
  std::vector<uint8_t> data;
  // Format 1 takes two bytes per pixel and any other value four. The top four bits of each channel
  // are kept: fill 0xFF3366CC has red CC, green 66, blue 33 and alpha FF, which gives the word
  // 0xC63F, stored as 3F C6.
  if (t.rawFormat == 1) {
    // RGBA4444 words: red in the top nibble.
    const uint16_t word = uint16_t((t.fill >> 4 & 0xF) << 12 | (t.fill >> 12 & 0xF) << 8 | (t.fill >> 20 & 0xF) << 4 |
                                   (t.fill >> 28 & 0xF));
    for (size_t i = 0; i < pixels; ++i) data.insert(data.end(), {uint8_t(word), uint8_t(word >> 8)});
  } else {
    for (size_t i = 0; i < pixels; ++i)
      for (int shift = 0; shift < 32; shift += 8) data.push_back(uint8_t(t.fill >> shift));
  }
  // rawBytes can only shorten the pixel data, never pad it, and the header keeps the full size. A
  // 4 by 4 image of format 1 has 32 bytes of pixels; with a limit of 10 the result is 16 + 10
  // bytes long.
  if (t.rawBytes < data.size()) data.resize(t.rawBytes);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// out must have room for count values. The length is tested before any token is read, and values
// read before a bad token stay in out.
bool Integers(const std::vector<std::string>& v, size_t first, size_t count, int64_t* out, std::string& error,
              const std::string& what) {
  if (first + count > v.size()) {
    error = what + " takes " + std::to_string(count) + " value(s)";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!ParseInteger(v[first + i], out[i])) {
      error = what + ": not an integer: " + v[first + i];
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> TexturePageImage(const SGameTexture& texture) { return texture.raw ? Raw(texture) : Png(texture); }

// A line that starts with none of the three names tested is parsed as a texture line, so the
// caller must pass only the statements meant for this function. Each branch adds its record last,
// so a failed line adds nothing to the game.
bool TexturePageLine(SGameDescription& game, const std::vector<std::string>& t, std::string& error) {
  int64_t a[4];
  if (t[0] == "embedded_version") {
    // With a wrong token count Integers is never called and sets no message, so one is set below.
    // That works only if error was empty on entry.
    if (t.size() != 2 || !Integers(t, 1, 1, a, error, "embedded_version")) {
      if (error.empty()) error = "embedded_version takes a number";
      return false;
    }
    game.embeddedVersion = uint32_t(a[0]);
    return true;
  }
  if (t[0] == "embedded") {
    SGameEmbedded image;
    if (t.size() < 2 || t.size() > 3) {
      error = "embedded takes a name and a page_entry index";
      return false;
    }
    image.name = t[1];
    if (t.size() == 3) {
      if (!Integers(t, 2, 1, a, error, "embedded")) return false;
      image.entry = int32_t(a[0]);
    }
    game.embedded.push_back(image);
    return true;
  }
  if (t[0] == "page_entry") {
    SGamePageEntry entry;
    for (size_t i = 1; i < t.size();) {
      const std::string& key = t[i];
      // The count also tells known settings from unknown ones: 0 means the key isn't valid. The
      // largest count, 4, is the size of a.
      const size_t count = key == "source" || key == "target" ? 4 : key == "full" ? 2 : key == "texture" ? 1 : 0;
      if (count == 0) {
        error = "page_entry: unknown setting " + key;
        return false;
      }
      if (!Integers(t, i + 1, count, a, error, "page_entry " + key)) return false;
      // The chosen target must hold count values; texture is a single integer and has a count of
      // 1.
      int32_t* out = key == "source" ? entry.source : key == "target" ? entry.target : key == "full" ? entry.full
                                                                                                    : &entry.texture;
      for (size_t k = 0; k < count; ++k) out[k] = int32_t(a[k]);
      i += 1 + count;
    }
    game.pageEntries.push_back(entry);
    return true;
  }
  // texture png|raw W H [fill C] [format N] [bytes N] [scalable 0|1] [mip N]
  SGameTexture texture;
  if (t.size() < 4 || (t[1] != "png" && t[1] != "raw")) {
    error = "texture takes png or raw and a size";
    return false;
  }
  texture.raw = t[1] == "raw";
  if (!Integers(t, 2, 2, a, error, "texture size")) return false;
  texture.width = int32_t(a[0]);
  texture.height = int32_t(a[1]);
  // Settings come in pairs of key and value. format and bytes are accepted only for raw textures;
  // for png they end up as unknown settings.
  for (size_t i = 4; i < t.size(); i += 2) {
    const std::string& key = t[i];
    if (!Integers(t, i + 1, 1, a, error, "texture " + key)) return false;
    if (key == "fill") texture.fill = uint32_t(a[0]);
    else if (key == "format" && texture.raw) texture.rawFormat = uint32_t(a[0]);
    else if (key == "bytes" && texture.raw) texture.rawBytes = uint32_t(a[0]);
    else if (key == "scalable") texture.scalable = a[0] != 0;
    else if (key == "mip") texture.mip = uint32_t(a[0]);
    else {
      error = "texture: unknown setting " + key;
      return false;
    }
  }
  game.textures.push_back(texture);
  return true;
}

}  // namespace gamewriter
