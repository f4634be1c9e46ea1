// The shader statements of the game-file writer and the SHDR chunk.
#include <string>
#include <vector>

#include "game_writer.h"
#include "game_writer_internal.h"

namespace gamewriter {

// Anything but shader_absent is read as a named shader. The record is added at the end, so a
// failed line adds nothing.
bool ShaderLine(SGameDescription& game, const std::vector<std::string>& t, std::string& error) {
  SGameShader shader;
  if (t[0] == "shader_absent") {
    if (t.size() != 1) {
      error = "shader_absent takes nothing";
      return false;
    }
    // The absent shader still takes a place in the list, which keeps the indices of the shaders
    // after it.
    shader.absent = true;
    game.shaders.push_back(shader);
    return true;
  }
  if (t.size() < 2) {
    error = "shader takes a name";
    return false;
  }
  shader.name = t[1];
  for (size_t i = 2; i < t.size();) {
    const std::string& key = t[i];
    // This setting has no value, so it advances by one token and must be handled before the test
    // for a value.
    if (key == "no_sources") {
      shader.hasSources = false;
      ++i;
      continue;
    }
    // All remaining tokens are attribute names, even one spelled like a setting, so attributes has
    // to come last.
    if (key == "attributes") {
      shader.attributes.assign(t.begin() + long(i) + 1, t.end());
      break;
    }
    if (i + 1 >= t.size()) {
      error = "shader: " + key + " takes a value";
      return false;
    }
    const std::string& value = t[i + 1];
    int64_t n = 0;
    if (key == "vertex") shader.vertex = value;
    else if (key == "fragment") shader.fragment = value;
    else if ((key == "kind" || key == "version") && ParseInteger(value, n)) {
      (key == "kind" ? shader.kind : shader.version) = int32_t(n);
    } else {
      error = "shader: unknown setting or bad value " + key;
      return false;
    }
    i += 2;
  }
  game.shaders.push_back(shader);
  return true;
}

void WriteShaderChunk(CChunk& c, const SGameDescription& game) {
  c.U32(uint32_t(game.shaders.size()));
  const uint32_t listAt = c.Size();
  c.Zeros(game.shaders.size() * 4);
  for (size_t i = 0; i < game.shaders.size(); ++i) {
    const SGameShader& s = game.shaders[i];
    // The slot stays zero and no fixup is made for it.
    if (s.absent) continue;
    c.SetLocalRef(listAt + uint32_t(4 * i), c.Size());
    c.StringRef(s.name);
    // The top bit tells that a version word follows the attributes: kind 1 with version 2 gives
    // 0x80000001.
    c.U32(uint32_t(s.kind) | (s.version >= 0 ? 0x80000000u : 0u));
    c.StringRef(s.hasSources ? &s.vertex : nullptr);
    c.StringRef(s.hasSources ? &s.fragment : nullptr);
    for (int pair = 1; pair < 4; ++pair) {
      // Other targets' pairs: the same texts, kept and never compiled.
      c.StringRef(s.hasSources ? &s.vertex : nullptr);
      c.StringRef(s.hasSources ? &s.fragment : nullptr);
    }
    c.U32(uint32_t(s.attributes.size()));
    for (const std::string& a : s.attributes) c.StringRef(a);
    if (s.version < 0) continue;
    c.U32(uint32_t(s.version));
    // blobsAt is computed before the fields that lie in between: four pairs of offset and size are
    // 32 bytes, and version 2 adds three words. At size 100 with version 2 the blobs start at 144.
    if (s.version >= 1) {
      // Four blobs of four bytes each, lying right after the entry's fields.
      const uint32_t blobsAt = c.Size() + 32 + (s.version >= 2 ? 12 : 0);
      for (uint32_t b = 0; b < 4; ++b) {
        c.LocalRef(blobsAt + 4 * b);
        c.U32(4);
      }
      if (s.version >= 2) {
        c.U32(0);
        c.U32(0);
        c.U32(0);
      }
      // The blobs must start exactly at blobsAt, so a field added before them has to be counted
      // there too.
      for (uint32_t b = 0; b < 4; ++b) c.U32(0xB10B0000u + b);
    }
  }
}

}  // namespace gamewriter
