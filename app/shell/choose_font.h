// The font chooser: the platform's font dialog on a text-style record of
// the graphics library, beside the 16 colours of the graphics library's
// palette. The record keeps its height negative in 0.1 mm (a character
// height); the dialog works in screen pixels and points. The desktop
// program installs it behind the page model's font-dialog seam
// (SetChooseFontEditor); without it the seam answers Cancel.
#pragma once
#include <functional>

#include "duv2a/duv2a.h"

class QComboBox;
class QDialog;
class QFontDialog;
class QWidget;

// MulDiv: a * b / c rounded to the nearest integer, halves away from
// zero, with a 64-bit product; -1 when c is 0.
int FontMulDiv(int a, int b, int c);
// The record's height (0.1 mm) as the dialog's pixel height at the
// screen's pixels per inch: -MulDiv(height, dpi, 254).
int FontHeightToPixels(int height, int dpi);
// The chosen size in tenths of a point as the record's height:
// -MulDiv(tenths, 254, 720) (10 pt gives -35).
int FontPointsToHeight(int tenthsOfPoint);
// A pixel height back in 0.1 mm (after Cancel): -MulDiv(pixels, 254, dpi).
int FontPixelsToHeight(int pixels, int dpi);

// The dialog as the user sees it: the font dialog and the colour list.
struct FontChooserDialog {
  QDialog* dialog = nullptr;  // the whole chooser
  QFontDialog* fonts = nullptr;
  QComboBox* colours = nullptr;
};

// True when the user chose a font: the record takes the face, the height
// in 0.1 mm and the weight where the user changed them (a face that is not
// installed shows as the family put in its place, and stays in the record
// unless another is chosen), italic, underline, strike-out and the colour
// of the colour list's position; false after Cancel, with the record as it
// was.
bool ChooseFontDlg(QWidget* owner, G_TEXTSTYLE* style);
// For tests: runs instead of the dialog's exec with the dialog set up;
// gives its result code (QDialog::Accepted for OK).
void SetFontChooserHook(std::function<int(FontChooserDialog&)> hook);
// The pixels per inch the conversions use (the primary screen's logical
// vertical resolution; 96 without a screen). Tests may fix it (0: the
// screen's again).
int FontChooserDpi();
void SetFontChooserDpiForTesting(int dpi);
// Puts the chooser behind the page model's seam (property pages and the
// font object's dialog reach it).
void InstallFontChooser(QWidget* owner);
