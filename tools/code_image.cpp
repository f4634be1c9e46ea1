/*
 * Builds, in one byte buffer, the parts of a game file that assembled code needs in order to run,
 * and points the runner's globals at them. CodeImage_Build appends names, code entries, string
 * records and the locals table, and keeps the offsets of entries and strings. CodeImage_Install
 * then publishes the buffer and those offsets. Build has to come first, because Install hands over
 * raw pointers into the image's vectors.
 */
#include "code_image.h"

#include <cstring>
#include <span>
#include <string>

#include "foundation/variable_names.h"
#include "runner/code_chunks.h"
#include "foundation/game_file.h"

namespace {

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

size_t AppendName(std::vector<uint8_t>& bytes, const std::string& name) {
  size_t at = bytes.size();
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  return at;
}

}  // namespace

void CodeImage_Build(const SAsmProgram& program, SCodeImage& image) {
  std::vector<uint8_t>& bytes = image.bytes;
  // The 16 leading zero bytes keep every name off offset 0, which an entry uses to mean that it
  // has no name.
  bytes.assign(16, 0);
  image.codeOffsets.clear();
  image.stringOffsets.clear();
  for (const SAsmUnit& u : program.units) {
    size_t nameAt = AppendName(bytes, u.name);
    while (bytes.size() % 4) bytes.push_back(0);
    size_t entry = bytes.size();
    // The fixed part of an entry is 20 bytes, so a unit with 12 bytes of code takes 32. Resizing
    // may move the buffer, which is why positions are kept as offsets and not pointers.
    bytes.resize(entry + 20 + u.ByteSize());
    Put32(bytes, entry, u.name.empty() ? 0 : uint32_t(nameAt));
    Put32(bytes, entry + 4, u.ByteSize());
    uint16_t locals = u.localsCount, argWord = u.ArgumentWord();
    std::memcpy(bytes.data() + entry + 8, &locals, 2);
    std::memcpy(bytes.data() + entry + 10, &argWord, 2);
    Put32(bytes, entry + 12, 8);  // bytecode follows the entry: 12 + 8 = 20
    Put32(bytes, entry + 16, u.entryOffset);
    if (!u.words.empty()) std::memcpy(bytes.data() + entry + 20, u.words.data(), u.ByteSize());
    image.codeOffsets.push_back(uint32_t(entry));
  }
  for (const std::string& text : program.strings) {
    size_t at = bytes.size();
    bytes.resize(at + 4 + text.size() + 1, 0);
    Put32(bytes, at, uint32_t(text.size()));
    std::memcpy(bytes.data() + at + 4, text.data(), text.size());
    image.stringOffsets.push_back(uint32_t(at));
  }
  // The locals part of the FUNC chunk: per unit its local names.
  std::vector<uint32_t> unitNameAt, localNameAt;
  for (const SAsmUnit& u : program.units) {
    unitNameAt.push_back(uint32_t(AppendName(bytes, u.name)));
    for (const std::string& local : u.localNames) localNameAt.push_back(uint32_t(AppendName(bytes, local)));
  }
  while (bytes.size() % 4) bytes.push_back(0);
  size_t localsAt = bytes.size();
  std::vector<uint32_t> record{uint32_t(program.units.size())};
  // Runs on across units, since localNameAt is one flat list in unit order. One unit with two
  // locals gives 1 + 2 + 4 = 7 words, 28 bytes.
  size_t k = 0;
  for (size_t i = 0; i < program.units.size(); ++i) {
    record.push_back(uint32_t(program.units[i].localNames.size()));
    record.push_back(unitNameAt[i]);
    for (size_t j = 0; j < program.units[i].localNames.size(); ++j) {
      record.push_back(0);
      record.push_back(localNameAt[k++]);
    }
  }
  bytes.resize(localsAt + record.size() * 4);
  std::memcpy(bytes.data() + localsAt, record.data(), record.size() * 4);
  Code_Variable_LoadLocals(std::span<const uint8_t>(bytes.data() + localsAt, record.size() * 4),
                           std::span<const uint8_t>(bytes.data(), bytes.size()));
}

void CodeImage_Install(SCodeImage& image) {
  // Growing the image's vectors after this can leave these pointers dangling.
  GameFile.base = image.bytes.data();
  GameFile.size = int32_t(image.bytes.size());
  Code_Area = SCodeArea{0, uint32_t(image.bytes.size())};
  Code_RecordEntries(uint32_t(image.codeOffsets.size()), image.codeOffsets.data(), true);
  Strg_Offsets = image.stringOffsets.data();
  Strg_Count = uint32_t(image.stringOffsets.size());
}
