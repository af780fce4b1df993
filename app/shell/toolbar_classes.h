// Toolbar classes of the main frame with behaviour beyond the plain bar:
// the table bar's own painting (colour bars under its two colour buttons),
// the user toolbar whose images and buttons scripts manage, and the
// recent-file list that the Open button's drop-down shows.
#pragma once
#include <QIcon>
#include <QProxyStyle>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/owner_drawn.h"

// The table bar's painting: background, separators, buttons with their
// hot, pressed and checked fills, drop-down arrows, and the colour bars of
// 33841 (border line colour) and 33843 (cell fill colour).
class CTableBarStyle : public QProxyStyle {
 public:
  CTableBarStyle();
  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override;
  int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override;
};

class CTableBar : public QToolBar {
 public:
  explicit CTableBar(QWidget* parent);

 private:
  std::unique_ptr<CTableBarStyle> m_style;
};

// The user toolbar: buttons added and removed by scripts, addressed by
// 1-based position; text beside 16 x 15 images; buttons 30 to 130 pixels wide.
class CUserBar3 : public QToolBar {
 public:
  explicit CUserBar3(QWidget* parent);
  ~CUserBar3() override;
  // A new image strip from a bitmap file (16 x 15 cells; magenta is
  // transparent, black in the disabled images); 1, or 0 with nothing changed.
  int LoadImageStrip(const std::string& path);
  // One more image from a bitmap file: its index + 1, or 0.
  int AddButtonBitmap(const std::string& path);
  void ClearButtonBitmaps();
  // Gives the button (0-based) the image (0-based); 1.
  int SetButtonImage(int button, int image);

  int ButtonCount() const;
  QAction* Button(int index) const;  // 0-based, null outside
  // Adds a button for a command at the end with the image of that index; the action.
  QAction* AddButton(int command, int image);
  bool DeleteButton(int index);
  void SetButtonText(int index, const QString& text);
  void SetButtonTip(int index, const QString& tip);
  int ImageCount() const { return int(m_images.size()); }
  int KeptBitmaps() const { return int(m_dibs.size()); }

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ApplyImage(QAction* a);
  std::vector<QIcon> m_images;
  std::vector<std::unique_ptr<CDib>> m_dibs;
};

// The recent-file list (profile section "Recent File List", "File1"...):
// newest first, at most `size` names.
void LoadRecentFileList(int size);
void SaveRecentFileList();
void AddToRecentFileList(const std::string& path);
void RemoveFromRecentFileList(const std::string& path);
const std::vector<std::string>& RecentFileList();
// A name for the menu: at most 80 characters, the middle cut out when longer.
std::string RecentFileMenuName(const std::string& path);
