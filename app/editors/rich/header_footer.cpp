// Header and footer of printed plain text (see the header).
#include "header_footer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <sys/stat.h>

#include <cstring>

#include "model/date_formats.h"
#include "util/util_profile.h"

namespace {

// Keeps the header and footer settings of printed text, builds the strings for a page and paints
// them; margin guides are drawn separately. Load fills the settings from the profile, and Save
// writes back what has changed since. For one page, the time from ChooseHeaderFooterTime goes into
// BuildHeaderFooter, whose results go to DrawHeaderFooter. Both drawing functions turn twips into
// pixels with MulDiv (1440 twips to the inch), which multiplies in 64 bits, truncates, and gives 0
// for a zero divisor.
int MulDiv(int a, int b, int c) { return c ? int((long long)a * b / c) : 0; }

std::string ReadString(const char* key, const char* def) {
  char buf[4096] = "";
  util_get_profile_string("PageSetup", key, def, buf, int(sizeof buf));
  return buf;
}

}  // namespace

CHeaderFooterSettings& CHeaderFooterSettings::Global() {
  static CHeaderFooterSettings settings;
  return settings;
}

void CHeaderFooterSettings::Load() {
  m_header = m_loadedHeader = ReadString("Header", "File: &f");
  m_footer = m_loadedFooter = ReadString("Footer", "Page: &p");
  m_headerTime = m_loadedHeaderTime = util_get_profile_int("PageSetup", "HeaderTime", 0);
  m_footerTime = m_loadedFooterTime = util_get_profile_int("PageSetup", "FooterTime", 0);
}

void CHeaderFooterSettings::Save() {
  if (m_header != m_loadedHeader) util_write_profile_string("PageSetup", "Header", m_header.c_str());
  if (m_footer != m_loadedFooter) util_write_profile_string("PageSetup", "Footer", m_footer.c_str());
  if (m_headerTime != m_loadedHeaderTime) util_write_profile_int("PageSetup", "HeaderTime", m_headerTime);
  if (m_footerTime != m_loadedFooterTime) util_write_profile_int("PageSetup", "FooterTime", m_footerTime);
  // The values just written become the new baseline, so a second Save without edits writes
  // nothing.
  m_loadedHeader = m_header;
  m_loadedFooter = m_footer;
  m_loadedHeaderTime = m_headerTime;
  m_loadedFooterTime = m_footerTime;
}

std::string ExpandTimeConversions(const std::string& text, std::time_t time) {
  static const char kKnown[] = "aAbBcdHIjmMpSUwWxXyYZ";
  struct tm parts {};
  localtime_r(&time, &parts);
  std::string out;
  // One conversion can add several characters, so the loop may end past 1024; the cut after it
  // sets the exact limit.
  for (size_t i = 0; i < text.size() && out.size() < 1024; ++i) {
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[i + 1];
    if (c == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (!std::strchr(kKnown, c)) {
      // Only the percent sign is consumed; the next round copies the letter, so "%Q" stays "%Q".
      out += '%';
      continue;
    }
    // The names of months and days in the page's UTF-8, whatever the
    // character set of the time locale.
    out += FormatTimeConversion(std::string{'%', c}, parts);
    ++i;
  }
  if (out.size() > 1024) out.resize(1024);
  return out;
}

std::string BuildHeaderFooter(const std::string& text, int page, const std::string& name, std::time_t time) {
  std::string s = ExpandTimeConversions(text, time);
  if (size_t at = s.find("&p"); at != std::string::npos) s.replace(at, 2, std::to_string(page));
  // The name goes in last, so an "&p" inside a file name is not taken for the page number.
  if (size_t at = s.find("&f"); at != std::string::npos) s.replace(at, 2, name);
  return s;
}

std::time_t ChooseHeaderFooterTime(int choice, const std::string& path, std::time_t now) {
  if (choice == 1 || path.find('.') == std::string::npos) return now;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return now;
  return st.st_mtime;
}

void DrawHeaderFooter(QPainter* p, const PageTwips& page, int dpiX, int dpiY, const QFont& face, int sizeTwips,
                      bool preview, const std::string& header, const std::string& footer) {
  // At 600 dpi the default left margin gives 1417 * 600 / 1440 = 590 pixels. The right and bottom
  // margins are measured from the far paper edges.
  const int left = MulDiv(page.left, dpiX, 1440);
  const int right = MulDiv(page.paperWidth - page.right, dpiX, 1440);
  const int top = MulDiv(page.top, dpiY, 1440);
  const int bottom = MulDiv(page.paperHeight - page.bottom, dpiY, 1440);
  p->save();
  QPen pen(p->pen().color());
  // Width 0 is Qt's cosmetic pen: one pixel wide under any scaling.
  pen.setWidth(0);
  p->setPen(pen);
  QFont font(face);
  // Qt needs a pixel size above zero, hence the minimum of 1. 200 twips give 83 pixels at 600 dpi
  // and 13 in a preview.
  font.setPixelSize(std::max(1, MulDiv(sizeTwips, preview ? 100 : dpiY, 1440)));
  p->setFont(font);
  const QFontMetrics fm(font, p->device());
  // The gaps follow the font height. With h = 80 the header line lies 10 pixels above the text
  // area and the text fills the band from 100 to 20 pixels above it; drawText wants the baseline,
  // so the ascent is added.
  const int h = fm.height(), g = h / 8;
  if (!header.empty()) {
    p->drawLine(left, top - g, right, top - g);
    p->drawText(left, top - h / 4 - h + fm.ascent(), QString::fromStdString(header));
  }
  if (!footer.empty()) {
    p->drawLine(left, bottom + g, right, bottom + g);
    p->drawText(left, bottom + h / 4 + fm.ascent(), QString::fromStdString(footer));
  }
  p->restore();
}

void DrawMarginGuides(QPainter* p, const PageTwips& page, int dpiX, int dpiY) {
  const int left = MulDiv(page.left, dpiX, 1440);
  const int right = MulDiv(page.paperWidth - page.right, dpiX, 1440);
  const int top = MulDiv(page.top, dpiY, 1440);
  const int bottom = MulDiv(page.paperHeight - page.bottom, dpiY, 1440);
  p->save();
  QPen pen(p->pen().color(), 0, Qt::DotLine);
  p->setPen(pen);
  // Across the whole sheet (at least 10000 device units), whatever the
  // device's resolution.
  const int width = std::max(10000, MulDiv(page.paperWidth, dpiX, 1440));
  const int height = std::max(10000, MulDiv(page.paperHeight, dpiY, 1440));
  p->drawLine(0, top, width, top);
  p->drawLine(left, 0, left, height);
  p->drawLine(0, bottom, width, bottom);
  p->drawLine(right, 0, right, height);
  p->restore();
}
