// Small owner-drawn pieces of the user interface: the colour popup of the
// text, border-line and cell-fill colour buttons, the list of contour
// levels, the bitmap loaded from a file for the user toolbar, a measuring
// context for the display, and the kind of a file the text editor opens.
#pragma once
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QFontMetrics>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ISOLEVEL;

enum : int {
  ID_COLOR_FIRST = 33782,      // "Black"
  ID_COLOR_AUTOMATIC = 33798,  // the window-text colour
  ID_COLOR_USER_FIRST = 33799, // "User 1" .. "User 16"
  ID_COLOR_TRANSPARENT = 33815,
};
enum : uint32_t { COLOR_NONE = 0xFF000000u };

// What the next colour pick applies to: 1 text colour, 2 border line
// colour, 3 cell fill colour (the only target that offers "Transparent").
extern int32_t g_colorMenuTarget;
// The 16 user colours (COLORREF), read from the settings at start-up.
extern uint32_t g_customColors[16];

// The COLORREF (0x00BBGGRR) of a colour command 33782 .. 33815; the named
// colours come from the default palette's entries 0..7 and 12..19, the
// user colours from g_customColors, "Transparent" is COLOR_NONE. Other ids
// give the window-text colour.
uint32_t GetColorMenuColor(int id);

// A COLORREF as a QColor; "no colour" (above 0xFFFFFF) paints white.
QColor ColorOfRef(uint32_t ref);

// The colour popup: 33 items in two columns (16 named colours and
// "Automatic", then the 16 user colours), and "Transparent" as a 34th item
// when g_colorMenuTarget is 3. Each item is its text with a colour swatch.
class CColorMenu : public QMenu {
 public:
  explicit CColorMenu(QWidget* parent = nullptr);
  const std::vector<int>& ItemIds() const { return m_ids; }
  // Size of an item: its text's height, the text's width + 50.
  QSize MeasureItem(int id) const;
  // Paints one item: selection fill, text at left + 50, the swatch from
  // left + 5 to left + 45 and from top + 2 to bottom - 2.
  void DrawItem(QPainter* p, const QRect& r, int id, bool selected, bool focus) const;
  // Opens the popup at a screen point; the picked id, 0 when none.
  int Track(const QPoint& at);

 private:
  std::vector<int> m_ids;
  int m_picked = 0;
};

// Owner-drawn list of contour levels: the level value, a sample of its line
// and its fill colour. Items point to levels the dialog owns; the list
// keeps them in ascending order of value.
class CIsoListBox : public QListWidget {
 public:
  explicit CIsoListBox(QWidget* parent = nullptr);
  // Inserts the level at its place by value; the row.
  int AddLevel(const ISOLEVEL* level);
  const ISOLEVEL* Level(int row) const;
  // -1, 0, 1: the two levels by ascending value.
  static int CompareItem(const ISOLEVEL& a, const ISOLEVEL& b);
  // "%lg" of the value, " min " below -1e98 (the band under the lowest level).
  static std::string LevelText(const ISOLEVEL& level);
};

// A bitmap loaded from a file (BMP, PNG) at its own size, with the grey
// shades 128, 192 and 223 of its colour table shown as the palette's
// shadow, face and light colours, and a palette: the colour table of an
// image of 8 bits or less, else a halftone palette.
class CDib {
 public:
  CDib() = default;
  ~CDib() { Release(); }
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;
  // Nonzero on success; 0 for a missing file or one that is no bitmap.
  int LoadFromFile(const std::string& path);
  // Takes the image; nonzero on success (0 for an empty image).
  int AttachBitmap(QImage image);
  // The palette from the colour table (or a halftone one); nonzero on success.
  int BuildPalette();
  void Release();

  const QImage& Image() const { return m_image; }
  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }
  int BitsPerPixel() const { return m_bitsPerPixel; }
  const std::vector<QRgb>& Palette() const { return m_palette; }
  bool HalftonePalette() const { return m_halftone; }

 private:
  QImage m_image;
  int m_bitsPerPixel = 0;
  std::vector<QRgb> m_palette;
  bool m_halftone = false;
};

// Measures text for the display without a window.
class CDisplayIC {
 public:
  explicit CDisplayIC(const QFont& font);
  QSize TextExtent(const QString& text) const;

 private:
  QFontMetrics m_metrics;
};

// Kind of a file for the text editor: -1 cannot be opened (*error holds
// errno), 0 oldest word-processor form, 2 word-processor document (an empty
// ".doc"), 4 rich text, 5 plain text, 8 a program file ("MZ").
int DetectRichTextFormat(const std::string& path, int* error);
// True when the file's first n bytes equal the signature (read from offset 0);
// false when the read fails.
bool FileStartsWith(std::FILE* file, const void* signature, size_t n);
