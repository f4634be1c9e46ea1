/*
 * Keeps the ten best scores in memory and carries them to and from the save area. HighScore_Add
 * inserts in descending order and marks the table changed; HighScore_Save writes only when that
 * mark is set, and both saving and loading clear it. HighScore_FileBytes and HighScore_Load must
 * agree on the byte layout.
 */
#include "runner/high_scores.h"

#include <cstring>
#include <optional>

#include "foundation/file_layer.h"
#include "foundation/memory.h"

namespace {

constexpr uint32_t kMaxNameLength = 256;
constexpr const char* kScoreFile = "hiscore.dat";

struct SHighScoreEntry {
  std::optional<std::string> name;
  int32_t score = 0;
};

SHighScoreEntry g_scores[kHighScoreCount];
bool g_changed = false;

// Shifting out single bytes fixes the order whatever the host's: 258 becomes 02 01 00 00.
void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

SHighScoreCaptions& HighScore_Captions() {
  static SHighScoreCaptions captions;
  return captions;
}

void HighScore_Reset() {
  for (SHighScoreEntry& entry : g_scores) {
    entry.name = HighScore_Captions().nobody;
    entry.score = 0;
  }
}

void HighScore_Clear() { HighScore_Reset(); }

void HighScore_Add(const char* name, int32_t score) {
  // Equal scores are passed over, so the earlier holder stays ahead: adding 40 to 50, 40, 30 puts
  // it third.
  int32_t at = 0;
  while (at < kHighScoreCount && g_scores[at].score >= score) ++at;
  if (at == kHighScoreCount) return;
  // Runs from the bottom up so that no entry is overwritten before it has moved; the tenth drops
  // out.
  for (int32_t i = kHighScoreCount - 1; i > at; --i) g_scores[i] = std::move(g_scores[i - 1]);
  g_scores[at].name = name != nullptr ? std::optional<std::string>(name) : std::nullopt;
  g_scores[at].score = score;
  g_changed = true;
}

int32_t HighScore_GetValue(int32_t position) {
  return position >= 1 && position <= kHighScoreCount ? g_scores[position - 1].score : 0;
}

const char* HighScore_GetName(int32_t position) {
  if (position < 1 || position > kHighScoreCount || !g_scores[position - 1].name) return nullptr;
  // The pointer leads into the table itself, so use or copy it before the entry changes.
  return g_scores[position - 1].name->c_str();
}

bool HighScore_Changed() { return g_changed; }

void HighScore_Show() {}

std::string HighScore_FileBytes() {
  std::string out = "HISC";
  AppendU32(out, 0);
  for (const SHighScoreEntry& entry : g_scores) {
    const std::string name = entry.name.value_or("");
    AppendU32(out, uint32_t(name.size()));
    out += name;
    // The outer % 4 stops a full extra block: 5 bytes get 3 of padding, 8 get none.
    out.append((4 - name.size() % 4) % 4, char(0xF0));
    AppendU32(out, uint32_t(entry.score));
  }
  const uint32_t length = uint32_t(out.size());
  // The total is known only now, so it replaces the zero written after the tag.
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = char((length >> (8 * i)) & 0xFF);
  return out;
}

void HighScore_Save() {
  if (!g_changed) return;
  const std::string bytes = HighScore_FileBytes();
  LoadSave_WriteFile(kScoreFile, bytes.data(), int64_t(bytes.size()));
  g_changed = false;
}

void HighScore_Load() {
  g_changed = false;
  if (!LoadSave_SaveFileExists(kScoreFile)) return;
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadSaveFile(kScoreFile, &length);
  if (data == nullptr) return;
  if (length >= 8 && std::memcmp(data, "HISC", 4) == 0 && int64_t(GetU32(data + 4)) <= length) {
    int64_t at = 8;
    for (SHighScoreEntry& entry : g_scores) {
      if (at + 4 > length) break;
      const uint32_t n = GetU32(data + at);
      const int64_t padded = (int64_t(n) + 3) / 4 * 4;
      // Checks name, padding and score together before touching the entry, so a break leaves it
      // and the later ones as they were. For n = 5, padded is 8 and 16 bytes must remain.
      if (n > kMaxNameLength || at + 4 + padded + 4 > length) break;
      at += 4;
      if (n == 0) entry.name.reset();
      else entry.name = std::string(reinterpret_cast<const char*>(data + at), n);
      at += padded;
      entry.score = int32_t(GetU32(data + at));
      at += 4;
    }
  }
  MemoryManager::Free(data);
}
