// The header and footer lines of printed plain-text documents: the texts and
// time choices kept in the profile's "PageSetup" section, the strings for
// one page, and their drawing above and below the text area.
#pragma once
#include <ctime>
#include <string>

class QPainter;
class QFont;

class CHeaderFooterSettings {
 public:
  std::string m_header = "File: &f";
  std::string m_footer = "Page: &p";
  int m_headerTime = 0;  // 0 the file's time, 1 the system's
  int m_footerTime = 0;
  // Reads the four keys (missing keys give the defaults) and remembers them.
  void Load();
  // Writes only the keys whose value differs from what was loaded.
  void Save();
  // The program's one set.
  static CHeaderFooterSettings& Global();

 private:
  std::string m_loadedHeader = "File: &f", m_loadedFooter = "Page: &p";
  int m_loadedHeaderTime = 0, m_loadedFooterTime = 0;
};

// The date-time conversions of the text expanded with the time ("%d", "%m",
// "%Y", "%H", "%M", "%S" and the other conversions of the C library; an
// unknown one stays as written; "%%" gives "%"), the result cut to 1024
// characters.
std::string ExpandTimeConversions(const std::string& text, std::time_t time);
// A header or footer string: the conversions expanded first, then the first
// "&p" replaced by the page number and the first "&f" by the name, both put
// in literally (a "%" in a path prints as itself).
std::string BuildHeaderFooter(const std::string& text, int page, const std::string& name, std::time_t time);
// The time for a header or footer: now for the system time (choice 1) or a
// path without "."; else the file's modification time, and now when that
// cannot be read.
std::time_t ChooseHeaderFooterTime(int choice, const std::string& path, std::time_t now);

// Page geometry in twips.
struct PageTwips {
  int paperWidth = 11906, paperHeight = 16838;
  int left = 1417, top = 1417, right = 1417, bottom = 1134;
};
// Draws the header above and the footer below the text area of one page
// (device of dpiX x dpiY pixels per inch), each with a thin line between it
// and the text; an empty string draws nothing. `font` is the view's default
// character face at `twips` size; in a preview the size is in hundredths of
// an inch (the preview's own scale).
void DrawHeaderFooter(QPainter* painter, const PageTwips& page, int dpiX, int dpiY, const QFont& font, int sizeTwips,
                      bool preview, const std::string& header, const std::string& footer);
// The dotted margin guides of a rich-text page in preview.
void DrawMarginGuides(QPainter* painter, const PageTwips& page, int dpiX, int dpiY);
