// The game's high-score table: ten entries, position 1 the best, kept in
// "hiscore.dat" in the save area.
//
// File (little-endian): "HISC", u32 total length, then ten entries of u32 name
// length n, n name bytes, 0xF0 padding up to a multiple of 4, i32 score.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kHighScoreCount = 10;

// Captions of the high-score display.
struct SHighScoreCaptions {
  std::string font = "Times New Roman";
  std::string title = "Top Ten Players";
  std::string nobody = "<nobody>";
  std::string closeHint = "press <Escape> to close";
};
SHighScoreCaptions& HighScore_Captions();

// Every entry becomes the "nobody" caption with score 0 (the changed flag stays).
void HighScore_Reset();
void HighScore_Clear();
// Inserts below every score that is not lower; nothing when the score is not
// above the tenth. A null name stays null.
void HighScore_Add(const char* name, int32_t score);
// Positions 1..10; outside them 0 and null.
int32_t HighScore_GetValue(int32_t position);
const char* HighScore_GetName(int32_t position);
bool HighScore_Changed();
void HighScore_Show();
// Reads "hiscore.dat"; a missing, foreign or short file changes nothing, and
// reading stops at a name longer than 256 bytes or at the end of the data.
void HighScore_Load();
// Writes "hiscore.dat" when the table changed.
void HighScore_Save();
// The file's bytes for the table as it stands.
std::string HighScore_FileBytes();
