// Label text of the graphics library: text styles, alignment, and drawing
// and measuring of texts with the label markup (superscripts _{..} ^{..},
// Symbol characters \c, spaces @s{d}, tab stops @t{x}, line samples @l{..},
// arrows @a{..}, markers @m{..}, hatched boxes @h{..}, fields @f{name}{..}).
// Texts are Windows-1252 bytes; they become Unicode only on the device.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "duv2a/duv2a.h"
#include "xlib/x_export.h"

// Text alignment flags: the first horizontal and the first vertical flag set
// count (none: left, baseline).
#define G_TA_RIGHT 0x01
#define G_TA_CENTER 0x02
#define G_TA_LEFT 0x04
#define G_TA_TOP 0x08
#define G_TA_MIDDLE 0x10
#define G_TA_BOTTOM 0x20
#define G_TA_BASELINE 0x40

// Size of a text style in files.
#define G_TEXTSTYLE_BYTES 72

X_BEGIN_DECLS

// Empties the markup lexer's group stack. Every text starts with an empty
// stack anyway; kept for callers that reset it themselves.
X_API void G_LexTextStart(void);

// Sets the context's text style: font, colour (0xFFFFFFFF is black) and
// baseline angle; the fonts are made anew. 1; 0 for a bad handle or a null
// style.
X_API int G_SetTextStyle(HANDL h, const G_TEXTSTYLE* style);
// The program's stock text style: black upright Arial of normal weight at
// `height` (negative: character height in logical units), with the given
// pitch and family byte.
X_API G_TEXTSTYLE G_ArialTextStyle(int32_t height, uint8_t pitchAndFamily);
// Copies the style out. 1; 0 for a bad handle or a null pointer.
X_API int G_GetTextStyle(HANDL h, G_TEXTSTYLE* style);
X_API int G_SetTextAlign(HANDL h, uint16_t flags);
X_API int G_GetTextAlign(HANDL h, uint16_t* flags);

// Draws a marked-up text with its baseline starting at (x, y) in the active
// coordinates, clipped to the logical rectangle when one is given. option is
// ignored. squeeze (may be null) is a count of logical units the text should
// lose, one per character, to match a reference context's width; it counts
// down as it is used. 1; 0 for a bad handle or when the text cannot be
// started (out of memory). The context's font, line, fill, marker and
// coordinate mode are as before when it returns.
X_API int G_Text(HANDL h, double x, double y, const char* text, const GdiRect* clip, int32_t option,
                 int32_t* squeeze);
// Aligns the text at (x, y) by the alignment flags, then draws it. With a
// reference context (ref not 0) the width is taken from it and the text is
// squeezed to that width. 1 (0 for a bad handle).
X_API int G_TextWithAlign(HANDL h, HANDL ref, double x, double y, const char* text, const GdiRect* clip);
// Measures a marked-up text: extent[0] its width, extent[1] the height of
// its tallest run, both in page units; charSum (may be null) the sum of the
// single character widths in logical units. The width is the furthest the
// pen gets while drawing: tab stops and spaces count as they move it, and a
// hatched box of width 0 as the square it draws. 1; 0 for a bad handle, a
// null extent or when the text cannot be started.
X_API int G_GetTextExt(HANDL h, const char* text, double* extent, int32_t* charSum);

// A text style as the 72 little-endian bytes of files: angle (double),
// height, width, escapement, orientation, weight (32-bit), the eight
// font bytes, the 32-byte face name, the colour (32-bit).
X_API void G_TextStyleToBytes(const G_TEXTSTYLE* style, uint8_t bytes[G_TEXTSTYLE_BYTES]);
// Reads a style from n bytes; the face name is always zero-terminated.
// 1; 0 (style untouched) when fewer than 72 bytes are given.
X_API int G_TextStyleFromBytes(const uint8_t* bytes, size_t n, G_TEXTSTYLE* style);

X_END_DECLS
