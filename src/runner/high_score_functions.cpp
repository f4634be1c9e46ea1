/*
 * Script built-ins for the high-score table. The handlers convert their arguments and hand them to
 * the table and captions of high_scores.cpp or to the display style held here; the font name lives
 * with the captions, its size with the style. F_HighScore_Draw goes further: it formats and
 * measures the scores, lets HighScore_Layout place ten lines and then draws them.
 * HighScore_RegisterFunctions ties the handlers to their script names.
 */
#include "runner/high_score_functions.h"

#include <cstdio>

#include "drawing/text_draw.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/run_globals.h"
#include "library/builtin_handler.h"
#include "platform/io_input.h"
#include "runner/high_scores.h"

namespace {

VANTOR_BUILTIN_ARGS(F_HighscoreShow, 1) {
  Arg_GetInt32(args, 0);
  HighScore_Show();
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_HighscoreShowExt, 7) {
  Arg_GetInt32(args, 0);
  // backColour is the one style field this call leaves alone; highscore_set_colors sets it.
  SHighScoreStyle& style = HighScore_Style();
  style.background = Arg_GetInt32(args, 1);
  style.border = Arg_GetBool(args, 2);
  style.newColour = Arg_GetInt32(args, 3);
  style.otherColour = Arg_GetInt32(args, 4);
  HighScore_Captions().font = Arg_GetStringOrEmpty(args, 5);
  style.fontSize = Arg_GetInt32(args, 6);
  HighScore_Show();
  IO_Clear();
}
VANTOR_BUILTIN_ARGS(F_HighscoreSetBackground, 1) { HighScore_Style().background = Arg_GetInt32(args, 0); }
VANTOR_BUILTIN_ARGS(F_HighscoreSetBorder, 1) { HighScore_Style().border = Arg_GetBool(args, 0); }
VANTOR_BUILTIN_ARGS(F_HighscoreSetFont, 3) {
  HighScore_Captions().font = Arg_GetStringOrEmpty(args, 0);
  HighScore_Style().fontSize = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_HighscoreSetStrings, 3) {
  SHighScoreCaptions& captions = HighScore_Captions();
  captions.title = Arg_GetStringOrEmpty(args, 0);
  captions.nobody = Arg_GetStringOrEmpty(args, 1);
  captions.closeHint = Arg_GetStringOrEmpty(args, 2);
}
VANTOR_BUILTIN_ARGS(F_HighscoreSetColors, 3) {
  SHighScoreStyle& style = HighScore_Style();
  style.backColour = Arg_GetInt32(args, 0);
  style.newColour = Arg_GetInt32(args, 1);
  style.otherColour = Arg_GetInt32(args, 2);
}
VANTOR_BUILTIN(F_HighscoreClear) { HighScore_Clear(); }
VANTOR_BUILTIN_ARGS(F_HighscoreAdd, 2) {
  const char* name = Arg_GetStringOrEmpty(args, 0);
  HighScore_Add(name, Arg_GetInt32(args, 1));
}
// A score that does not beat the tenth leaves the table as it was, but the input state is cleared
// either way.
VANTOR_BUILTIN(F_HighscoreAddCurrent) {
  HighScore_Add("DEFAULT", Run_GameScore);
  IO_Clear();
}
// Places outside 1..10 give 0 and "".
VANTOR_BUILTIN_ARGS(F_HighscoreValue, 1) {
  SValue_SetReal(result, double(HighScore_GetValue(Arg_GetInt32(args, 0))));
}
VANTOR_BUILTIN_ARGS(F_HighscoreName, 1) {
  const char* name = HighScore_GetName(Arg_GetInt32(args, 0));
  // Null means either a position outside the table or an entry without a name; scripts get "" for
  // both.
  SValue_SetString(result, name ? name : "");
}

}  // namespace

SHighScoreStyle& HighScore_Style() {
  static SHighScoreStyle style;
  return style;
}

void HighScore_Layout(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const int32_t scoreWidths[10],
                      SHighScoreLine lines[10]) {
  // With y1 = 0 and y2 = 205 the step is 20, so the lines start at 0, 20, up to 180 and the odd 5
  // pixels stay unused at the bottom. When y2 lies above y1 the step is negative and the lines run
  // upwards.
  const int32_t step = (y2 - y1) / 10;
  int32_t y = y1;
  for (int32_t i = 0; i < kHighScoreCount; ++i, y += step) {
    lines[i].nameX = float(x1);
    lines[i].y = float(y);
    lines[i].scoreX = float(x2 - scoreWidths[i]);
  }
}

void F_HighScore_Draw(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args) {
  (void)result, (void)self, (void)other;
  SBuiltinArgs<4> read(args, argc);
  const int32_t x1 = Arg_GetInt32(read.args, 0), y1 = Arg_GetInt32(read.args, 1);
  const int32_t x2 = Arg_GetInt32(read.args, 2), y2 = Arg_GetInt32(read.args, 3);
  char scores[kHighScoreCount][256];
  int32_t widths[kHighScoreCount];
  // The scores are right-aligned, so all widths must be known before the layout. Positions count
  // from 1, hence i + 1. The text is kept in scores, so what was measured is exactly what is drawn
  // below.
  for (int32_t i = 0; i < kHighScoreCount; ++i) {
    std::snprintf(scores[i], sizeof scores[i], "%d", HighScore_GetValue(i + 1));
    widths[i] = Text_GetWidth(scores[i], -1, -1);
  }
  SHighScoreLine lines[kHighScoreCount];
  HighScore_Layout(x1, y1, x2, y2, widths, lines);
  for (int32_t i = 0; i < kHighScoreCount; ++i) {
    const char* name = HighScore_GetName(i + 1);
    // An entry without a name still takes its line: the name is drawn as "" and the score follows.
    Text_Draw(name ? name : "", -1, -1, lines[i].nameX, lines[i].y);
    Text_Draw(scores[i], -1, -1, lines[i].scoreX, lines[i].y);
  }
}

void HighScore_RegisterFunctions() {
  // The last column is the argument count and must agree with the handler's own: the number in its
  // macro, or the 4 of SBuiltinArgs in F_HighScore_Draw.
  static const SBuiltinRow kRows[] = {
      {"highscore_show", F_HighscoreShow, 1},
      {"highscore_show_ext", F_HighscoreShowExt, 7},
      {"highscore_set_background", F_HighscoreSetBackground, 1},
      {"highscore_set_border", F_HighscoreSetBorder, 1},
      {"highscore_set_font", F_HighscoreSetFont, 3},
      {"highscore_set_strings", F_HighscoreSetStrings, 3},
      {"highscore_set_colors", F_HighscoreSetColors, 3},
      {"highscore_clear", F_HighscoreClear, 0},
      {"highscore_add", F_HighscoreAdd, 2},
      {"highscore_add_current", F_HighscoreAddCurrent, 0},
      {"highscore_value", F_HighscoreValue, 1},
      {"highscore_name", F_HighscoreName, 1},
      {"draw_highscore", F_HighScore_Draw, 4},
  };
  Code_Function_RegisterRows(kRows, sizeof kRows / sizeof kRows[0]);
}
