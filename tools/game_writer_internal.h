// Internals of the game-file writer shared by its source files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "game_writer.h"

namespace gamewriter {

// A whole token as an integer (decimal, 0x hex or 0 octal); false for
// anything else or a value out of range.
bool ParseInteger(const std::string& text, int64_t& value);

// Interned texts of the file; the STRG chunk holds them in this order.
class CStringTable {
 public:
  uint32_t Intern(const std::string& text) {
    auto found = m_Index.find(text);
    if (found != m_Index.end()) return found->second;
    uint32_t index = uint32_t(m_Texts.size());
    m_Texts.push_back(text);
    m_Index.emplace(text, index);
    return index;
  }
  const std::vector<std::string>& Texts() const { return m_Texts; }

 private:
  std::vector<std::string> m_Texts;
  std::unordered_map<std::string, uint32_t> m_Index;
};

// One chunk being built: its bytes and the places that hold file offsets,
// resolved when the chunks are laid out.
class CChunk {
 public:
  enum class Fixup { Local, String, Chunk };

  explicit CChunk(std::string id, CStringTable& strings) : m_Id(std::move(id)), m_Strings(strings) {}

  uint32_t Size() const { return uint32_t(m_Data.size()); }
  void U8(uint8_t value) { m_Data.push_back(value); }
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) m_Data.push_back(uint8_t(value >> (8 * i)));
  }
  void I32(int32_t value) { U32(uint32_t(value)); }
  void F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
  }
  void Zeros(size_t count) { m_Data.insert(m_Data.end(), count, 0); }
  void SetU32(uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) m_Data[at + i] = uint8_t(value >> (8 * i));
  }
  // A u32 file offset of a text (0 for none).
  void StringRef(const std::string* text) {
    if (!text) {
      U32(0);
      return;
    }
    m_Fixups.push_back({Size(), Fixup::String, m_Strings.Intern(*text), {}});
    U32(0);
  }
  void StringRef(const std::string& text) { StringRef(&text); }
  // A u32 file offset of a place in this chunk (given as its offset in the chunk data).
  void LocalRef(uint32_t localOffset) {
    m_Fixups.push_back({Size(), Fixup::Local, localOffset, {}});
    U32(0);
  }
  void SetLocalRef(uint32_t at, uint32_t localOffset) { m_Fixups.push_back({at, Fixup::Local, localOffset, {}}); }
  // A u32 file offset of a place in another chunk (the first chunk with that id).
  void ChunkRef(const std::string& id, uint32_t localOffset) {
    m_Fixups.push_back({Size(), Fixup::Chunk, localOffset, id});
    U32(0);
  }

  const std::string& Id() const { return m_Id; }
  std::vector<uint8_t>& Data() { return m_Data; }

  struct SFixup {
    uint32_t at;
    Fixup kind;
    uint32_t target;
    std::string chunk;
  };
  const std::vector<SFixup>& Fixups() const { return m_Fixups; }

 private:
  std::string m_Id;
  CStringTable& m_Strings;
  std::vector<uint8_t> m_Data;
  std::vector<SFixup> m_Fixups;
};

// Writes the code chunks (CODE, VARI, FUNC, SCPT, GLOB) of the game.
void WriteCodeChunk(CChunk& chunk, const SGameDescription& game);
// Writes the object and room chunks.
void WriteWorldChunk(CChunk& chunk, const SGameDescription& game);
// Writes the extension packages (EXTN).
void WriteExtensionChunk(CChunk& chunk, const SGameDescription& game);
// Takes an extension line (extension, extension_file, extension_function);
// false when the line is none of them. error is set when one is malformed.
bool ParseExtensionLine(const std::vector<std::string>& tokens, SGameDescription& game, std::string& error);

// Assembles the code blocks of the description; false with a message.
bool AssembleCode(SGameDescription& game, std::string& error);

}  // namespace gamewriter
