// The editor interfaces of the style dialogs and the line-object dialog.
#include "blocks/style_dlgs.h"

#include <cmath>

namespace {
// Runs the style dialogs without any window code: DoModal hands its data to an installed editor
// function and reports 1 for OK or 2 for Cancel, also when no editor is installed. Slot holds one
// static function per signature, so SetEditor and DoModal of a dialog meet through the type alone,
// and two dialogs with the same signature would share an editor. The line-object dialog also
// converts units both ways and repeats until Check passes or the editor cancels.
template <class T>
std::function<T>& Slot() {
  static std::function<T> e;
  return e;
}

// Half away from zero, as the dialog converts its fields.
int32_t RoundHalfAway(double v) { return int32_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }
}  // namespace

int CLineStyleDlg::DoModal() {
  auto& e = Slot<int(CLineStyleDlg&)>();
  if (!e) return 2;
  // The editor works directly on m_pen, so Cancel needs this copy to put the old pen back.
  G_LINESTYLE before = m_pen;
  if (e(*this) != 1) {
    m_pen = before;
    return 2;
  }
  // The width is limited only after OK: 0 becomes 1 and 250 becomes 100.
  if (m_pen.width < 1) m_pen.width = 1;
  if (m_pen.width > 100) m_pen.width = 100;
  return 1;
}
void CLineStyleDlg::SetEditor(std::function<int(CLineStyleDlg&)> editor) {
  Slot<int(CLineStyleDlg&)>() = std::move(editor);
}

int CMarkerStyleDlg::DoModal() {
  auto& e = Slot<int(CMarkerStyleDlg&)>();
  return e && e(*this) == 1 ? 1 : 2;
}
void CMarkerStyleDlg::SetEditor(std::function<int(CMarkerStyleDlg&)> editor) {
  Slot<int(CMarkerStyleDlg&)>() = std::move(editor);
}

int CLineDlg::DoModal() {
  auto& e = Slot<int(Fields&, int)>();
  if (!e || !m_data) return 2;
  const LineDlgData& d = *m_data;
  // The editor gets this copy, so Cancel leaves *m_data as it was. An x1 of 1250 page units is
  // shown as 12.5 cm. The fixed box is on only when both protection bits are set.
  Fields f{d.x1 * 0.01, d.y1 * 0.01, d.x2 * 0.01, d.y2 * 0.01, d.arrowWidthMm, d.arrowLengthMm,
           (d.arrows & 1) != 0, (d.arrows & 2) != 0, (d.protection & 6) == 6, d.anchoring,
           d.startX, d.startY, d.endX, d.endY, d.pen};
  int error = 0;
  for (;;) {
    if (e(f, error) != 1) return 2;
    // OK: end points to page units (x 100), arrow sizes to page units (x 10).
    const double pts[4] = {f.x1 * 100, f.y1 * 100, f.x2 * 100, f.y2 * 100};
    const double arrows[2] = {f.arrowWidth * 10, f.arrowLength * 10};
    int field = 0;
    error = Check(f, &field);
    // The refused entries stay in f, so the editor is called again with what was typed and the
    // error id.
    if (error) continue;
    LineDlgData& o = *m_data;
    // Check has already bounded the rounded values, so these conversions to int32_t cannot
    // overflow.
    o.x1 = RoundHalfAway(pts[0]);
    o.y1 = RoundHalfAway(pts[1]);
    o.x2 = RoundHalfAway(pts[2]);
    o.y2 = RoundHalfAway(pts[3]);
    o.arrowWidth = RoundHalfAway(arrows[0]);
    o.arrowLength = RoundHalfAway(arrows[1]);
    o.arrowWidthMm = f.arrowWidth;
    o.arrowLengthMm = f.arrowLength;
    o.arrows = uint16_t((f.startArrow ? 1 : 0) | (f.endArrow ? 2 : 0));
    // Both bits change together and the others stay: 0x9 becomes 0xF when fixed is on.
    o.protection = uint16_t(f.fixed ? (o.protection | 6) : (o.protection & ~6));
    o.anchoring = f.anchoring ? 1 : 0;
    o.startX = f.startX;
    o.startY = f.startY;
    o.endX = f.endX;
    o.endY = f.endY;
    o.pen = f.pen;
    return 1;
  }
}
void CLineDlg::SetEditor(std::function<int(Fields&, int)> editor) {
  Slot<int(Fields&, int)>() = std::move(editor);
}

int CLineDlg::Check(const Fields& f, int* field) {
  // Rounded as they will be stored: 100.004 cm passes as 10000.
  const struct {
    double value;
    double bound;
    int id;
  } checks[6] = {{f.arrowWidth * 10, 200, 7703}, {f.arrowLength * 10, 200, 7704}, {f.x1 * 100, 10000, 7705},
                 {f.y1 * 100, 10000, 7706},      {f.x2 * 100, 10000, 7707},     {f.y2 * 100, 10000, 7708}};
  for (int k = 0; k < 6; ++k) {
    const double v = checks[k].value;
    // The first two entries are the arrow sizes, which have 0 as their lower bound; the
    // coordinates may be negative.
    const double lower = k < 2 ? 0 : -checks[k].bound;
    // NaN and huge values skip the rounding and then fail the range test below, so they are
    // refused as well.
    const bool finite = v >= -1e15 && v <= 1e15;
    // An arrow width of 20.04 mm gives 200.4, rounds to 200 and passes; 20.06 mm gives 201 and is
    // refused.
    const double r = finite ? double(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)) : v;
    if (r >= lower && r <= checks[k].bound) continue;
    if (field) *field = checks[k].id;
    return 11148;
  }
  return 0;
}
