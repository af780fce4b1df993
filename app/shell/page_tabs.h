// The drawing of page tabs: each tab is drawn by the document's rule, not
// by the style: a semi-bold caption in the window-text colour on the
// button face, the selected tab heavy on the window colour, the text
// opaque over the tab, centred, its baseline at three quarters of the
// tab's height.
#pragma once
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

// At most this many characters of a tab's text are drawn.
constexpr int kPageTabTextLimit = 129;

// The tab font: a 12-pixel sans-serif face, variable pitch; weight 600
// for tabs, 900 for the selected one. The faces are named with their
// fallbacks, so that measuring and drawing meet the same one.
QFont PageTabFont(bool selected);
// Draws one tab into r; the painter's pen, brush and font are as before.
void DrawPageTab(QPainter& p, const QRect& r, const QString& text, bool selected, const QPalette& palette);
// The width a tab of this text needs (the heavy face, so that selecting a
// tab never clips it).
int PageTabWidth(const QString& text);
