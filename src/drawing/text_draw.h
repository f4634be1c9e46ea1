// Text layout and drawing: the current font and alignments, a text split
// into lines at line breaks and (given a wrap width) at spaces, measured and
// drawn line by line with the font in use. A font index that names no font
// means the built-in font (the debug font's image). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFont;

// The wrap width that stands for no wrapping.
constexpr int32_t kTextNoWrap = 10000000;

void Text_SetFont(int32_t font);
int32_t Text_GetFont();
void Text_SetHAlign(int32_t n);
void Text_SetVAlign(int32_t n);
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();

// The font the next operation uses (the built-in font made when needed).
CFont* Text_FontInUse();
// The built-in font's image: a texture id made by the runner's built-in
// resources (unset: no image, the font draws nothing).
void Text_SetBuiltinFontTextureMaker(int32_t (*maker)());

// The lines of a UTF-8 text: "#" breaks only in content without the
// version-2 flag; with a wrap width (not below 0, not kTextNoWrap) lines wrap
// at spaces by the glyph shifts of the font.
std::vector<std::u16string> Text_SplitLines(const char* text, int32_t wrapWidth, CFont* font);

int32_t Text_GetWidth(const char* text, int32_t separation, int32_t wrapWidth);
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t wrapWidth);
void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y);
void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                          float yscale, float angle);
void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, float x, float y, float alpha);
void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float x, float y, float xscale, float yscale, float angle,
                                float alpha);

// Current font -1, alignments 0, draw colour black and alpha 1 (a game's end).
void Text_ResetDrawState();
// Destroys the built-in font too (runner shutdown).
void Text_Shutdown();
