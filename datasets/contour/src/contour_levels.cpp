// The contour set's grid and its levels: set-up from arrays or an
// interpolator, applying and reading the isoline configuration, adding,
// removing and re-styling levels, the label style and the hull.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "contour_private.h"
#include "duv2a/duv2a_text.h"
#include "duv2a/duv2a_color.h"
#include "xlib/x_vector.h"

// ---- levels -----------------------------------------------------------------------

void CContourValue::AddLine(const G_DPOINT* pts1, int32_t n, const CHull* hull) {
  if (n <= 0 || !pts1) return;
  auto line = std::make_unique<CIsoline>(pts1, n);
  // The line is clipped before it is stored, since DrawLines works from the pieces alone. When the
  // hull changes later, ApplyHull has to clip it again.
  line->ClipToHull(hull);
  lines_.push_back(std::move(line));
}

// Takes only font and flags from the block; the text comes from this level's value and the sizes
// from measuring it. Without a usable context the sizes become 0, and GetLabelBox later fills in
// defaults.
void CContourValue::SetLabelAttributes(HANDL ctx, const LabelBlock& block, int32_t digits) {
  label_.font = block.font;
  label_.flags = block.flags;
  char text[64];
  G__DoubleToString(level_.value, digits, text, sizeof text);
  label_.text = text;
  if (!ctx || G_GetTransformation(ctx) < 0) {
    label_.boxWidth = label_.boxHeight = label_.textWidth = label_.textHeight = 0;
    return;
  }
  // The font must be set before the text is measured, or the extents would belong to the previous
  // font.
  G_SetTextStyle(ctx, &label_.font);
  double ext[2] = {0, 0}, zero[2] = {0, 0};
  G_GetTextExt(ctx, text, ext, nullptr);
  G_GetTextExt(ctx, "0", zero, nullptr);
  label_.textWidth = ext[0];
  label_.textHeight = ext[1];
  // The box is one digit wider than the text and a quarter higher. With a "0" of 0.2 and a text of
  // 0.6 by 0.4, it is 0.8 by 0.5.
  label_.boxWidth = zero[0] + ext[0];
  label_.boxHeight = 1.25 * ext[1];
}

// Loads this level's style into the context ahead of drawing. Erasing takes precedence over the
// level's own colours; with neither flag the context keeps the style it has.
void CContourValue::PrepareDrawing(HANDL ctx, int flags) {
  if (!ctx) return;
  if (flags & ISO_ERASE) {
    const uint32_t bk = G_GetBkColor(ctx);
    // The level's own style and width are kept, so that the background colour covers the same
    // strokes that were drawn.
    if (flags & ISO_DRAW_LINES) G_SetLine(ctx, level_.line.style, level_.line.width, bk);
    if (flags & ISO_DRAW_LABELS) {
      G_SetTextAlign(ctx, 18);
      // A copy is recoloured, which leaves the stored label font intact for the next normal
      // drawing.
      G_TEXTSTYLE font = label_.font;
      font.color = bk;
      G_SetTextStyle(ctx, &font);
      G_SetSolidBrush(ctx, bk);
    }
    return;
  }
  if (!(flags & ISO_OWN_COLORS)) return;
  if (flags & ISO_DRAW_LINES) G_SetLineIndirect(ctx, &level_.line);
  if (flags & ISO_DRAW_LABELS) {
    G_SetTextAlign(ctx, 18);
    // The line colour is copied at drawing time, so a new level record takes effect on the labels
    // without another SetLabelAttributes.
    if (label_.flags & ISO_LABEL_LINE_COLOR) label_.font.color = level_.line.color;
    G_SetTextStyle(ctx, &label_.font);
    G_SetSolidBrush(ctx, G_GetBkColor(ctx));
  }
}

void CContourValue::DrawLevel(HANDL ctx, int flags) {
  if ((flags & ISO_MODEL_ONLY) || !ctx) return;
  PrepareDrawing(ctx, flags);
  for (auto& line : lines_) {
    if (flags & ISO_DRAW_LINES) line->DrawLines(ctx);
    if (flags & ISO_DRAW_LABELS) line->DrawLabels(ctx, label_);
  }
}

// The defaults are written back to the block, so labels drawn afterwards use the same box that was
// tested.
void CContourValue::GetLabelBox(double* w, double* h) {
  if (label_.boxWidth == 0) label_.boxWidth = 0.3;
  if (label_.boxHeight == 0) label_.boxHeight = 0.2;
  *w = label_.boxWidth;
  *h = label_.boxHeight;
}

// ---- the contour set -------------------------------------------------------------

CContour::CContour() { buf_.assign(size_t(capacity_) + 1, G_DPOINT{0, 0}); }

CContour::~CContour() {
  RemoveAllLevels();
  FreeGrid();
}

// Uses nx_ and ny_ as the bounds of the arrays, so it must run before these are changed. The
// cleared z_ also tells AddLevels that there is no grid to trace.
void CContour::FreeGrid() {
  if (z_) free_matrix(z_, 1, nx_, 1, ny_);
  x_free_vector(xn_, 1, nx_);
  x_free_vector(yn_, 1, ny_);
  z_ = nullptr;
  xn_ = yn_ = nullptr;
}

void CContour::RemoveAllLevels() { levels_.clear(); }

int32_t CContour::DefaultSubdivisions(int32_t nx, int32_t ny) {
  // The shorter side decides, and a coarse grid gets more subdivisions: 25 by 60 nodes give m = 25
  // and thus 5.
  const int32_t m = std::min(nx, ny);
  if (m < 10) return 8;
  if (m < 20) return 6;
  if (m < 30) return 5;
  if (m < 50) return 4;
  if (m < 70) return 3;
  if (m == 70) return 1;
  return 2;
}

namespace {
bool BadGrid(double xmin, double xmax, double ymin, double ymax, int32_t nx, int32_t ny) {
  // Written so that a NaN range is refused as well.
  return !(xmin < xmax) || !(ymin < ymax) || nx < 2 || ny < 2;
}

G_TEXTSTYLE DefaultLabelFont() {
  return G_ArialTextStyle(-37, 0x22);
}
}  // namespace

// Takes ownership of xn, yn and z from the moment of the call and frees them itself if it refuses
// the grid. They must be fresh arrays, not the ones the set already holds, since those are freed
// before the new ones are stored. Levels, label style and hull all start anew.
int CContour::SetupGrid(double xmin, double xmax, double ymin, double ymax, double* xn,
                        double* yn, double** z, int32_t nx, int32_t ny) {
  if (BadGrid(xmin, xmax, ymin, ymax, nx, ny) || !xn || !yn || !z) {
    if (z && nx >= 1 && ny >= 1) free_matrix(z, 1, nx, 1, ny);
    if (nx >= 1) x_free_vector(xn, 1, nx);
    if (ny >= 1) x_free_vector(yn, 1, ny);
    ContourSetLastError(kErrBadGrid);
    return 0;
  }
  FreeGrid();
  nx_ = nx;
  ny_ = ny;
  xmin_ = xmin;
  xmax_ = xmax;
  ymin_ = ymin;
  ymax_ = ymax;
  dx_ = (xmax - xmin) / (nx - 1);
  dy_ = (ymax - ymin) / (ny - 1);
  // The origin lies one step before the first node, so that node i is at x0_ + i * dx_ with i from
  // 1. For 0 to 10 with 11 nodes, dx_ is 1 and x0_ is -1, which puts node 1 at 0 and node 11 at
  // 10.
  x0_ = xmin - dx_;
  y0_ = ymin - dy_;
  z_ = z;
  xn_ = xn;
  yn_ = yn;
  writeIndex_ = 1;
  pointCount_ = 0;
  curValue_ = 0;

  connection_ = 0;
  label_ = LabelBlock{};
  label_.font = DefaultLabelFont();
  label_.flags = ISO_LABEL_HORIZONTAL;
  storedLine_ = G_LINESTYLE{0, 1, 0};
  digits_ = 1;

  // Old lines were traced on the previous grid and mean nothing on the new one.
  RemoveAllLevels();
  haveLevelList_ = true;
  subdivisions_ = DefaultSubdivisions(nx, ny);

  // The grid rectangle: it clips but, all codes being moves, draws nothing.
  const double hx[6] = {0, xmin, xmax, xmax, xmin, xmin};
  const double hy[6] = {0, ymin, ymin, ymax, ymax, ymin};
  const double hz[6] = {0, 0, 0, 0, 0, 0};
  const int32_t codes[6] = {0, 'm', 'm', 'm', 'm', 'm'};
  HULLCONFIG hc{};
  hc.hullType = 2;
  hc.horizontalLabels = 8;
  // The fifth point repeats the first. Contains closes the ring anyway, and the extra side of zero
  // length never crosses its ray.
  hull_ = std::make_unique<CHull>(codes, hx, hy, hz, 5, hc);
  return 1;
}

namespace {
// Allocations of a grid, freed unless handed on.
struct GridArrays {
  GridArrays(int32_t nx, int32_t ny) : nx(nx), ny(ny) {
    xn = x_vector(1, nx);
    yn = x_vector(1, ny);
    z = matrix(1, nx, 1, ny);
  }
  ~GridArrays() {
    if (z) free_matrix(z, 1, nx, 1, ny);
    x_free_vector(xn, 1, nx);
    x_free_vector(yn, 1, ny);
  }
  bool ok() const { return xn && yn && z; }
  // The source arrays are 1-based like the targets, and the first index of the matrix runs along
  // x.
  void fill(const double* x, const double* y, const double* const* zz) {
    for (int32_t i = 1; i <= nx; ++i) xn[i] = x[i];
    for (int32_t j = 1; j <= ny; ++j) yn[j] = y[j];
    for (int32_t i = 1; i <= nx; ++i)
      for (int32_t j = 1; j <= ny; ++j) z[i][j] = zz[i][j];
  }
  // Must follow once the pointers have a new owner, otherwise the destructor would free them a
  // second time.
  void release() { xn = yn = nullptr, z = nullptr; }
  int32_t nx, ny;
  double *xn, *yn;
  double** z;
};
}  // namespace

namespace {
// The interpolator's grid in fresh arrays; null (with the error set) when a
// side has fewer than `least` nodes or memory runs out.
std::unique_ptr<GridArrays> CopyInterpolatorGrid(HINTERPOL h, int32_t least) {
  const int32_t nx = I_GetNXi(h), ny = I_GetNYi(h);
  if (nx < least || ny < least) {
    ContourSetLastError(kErrBadGrid);
    return nullptr;
  }
  auto g = std::make_unique<GridArrays>(nx, ny);
  if (!g->ok()) {
    ContourSetLastError(kErrNoMemory);
    return nullptr;
  }
  I_GetXiValues(h, g->xn);
  I_GetYiValues(h, g->yn);
  I_GetZMatrix(h, g->z);
  return g;
}
}  // namespace

int CContour::InitFromInterpolator(HINTERPOL h) {
  // A single node per side is let through here; SetupGrid refuses it and frees the arrays.
  std::unique_ptr<GridArrays> grid = CopyInterpolatorGrid(h, 1);
  if (!grid) return 0;
  GridArrays& g = *grid;
  const int32_t nx = g.nx, ny = g.ny;
  const double x0 = g.xn[1], x1 = g.xn[nx], y0 = g.yn[1], y1 = g.yn[ny];
  double *xn = g.xn, *yn = g.yn, **z = g.z;
  // Ownership is given up before the call because SetupGrid frees the arrays itself when it fails.
  // The pointers had to be copied out first, as release clears them.
  g.release();
  return SetupGrid(x0, x1, y0, y1, xn, yn, z, nx, ny);
}

// Works on copies, so the caller keeps its arrays. The range comes from the arguments and is not
// compared with the node values.
int CContour::InitFromArrays(double xmin, double xmax, double ymin, double ymax, const double* xn,
                             const double* yn, const double* const* z, int32_t nx, int32_t ny) {
  if (nx < 1 || ny < 1 || !xn || !yn || !z) {
    ContourSetLastError(kErrBadGrid);
    return 0;
  }
  GridArrays g(nx, ny);
  if (!g.ok()) {
    ContourSetLastError(kErrNoMemory);
    return 0;
  }
  g.fill(xn, yn, z);
  double *gx = g.xn, *gy = g.yn, **gz = g.z;
  g.release();
  return SetupGrid(xmin, xmax, ymin, ymax, gx, gy, gz, nx, ny);
}

// Replaces only the grid. Levels, label style and hull stay, and lines already traced are not
// traced again. Checks and allocation come before FreeGrid, so on failure the old grid is still in
// place.
int CContour::ReloadGridFromArrays(double xmin, double xmax, double ymin, double ymax,
                                   const double* xn, const double* yn, const double* const* z,
                                   int32_t nx, int32_t ny) {
  if (BadGrid(xmin, xmax, ymin, ymax, nx, ny) || !xn || !yn || !z) {
    ContourSetLastError(kErrBadGrid);
    return 0;
  }
  GridArrays g(nx, ny);
  if (!g.ok()) {
    ContourSetLastError(kErrNoMemory);
    return 0;
  }
  // Copying before the old grid is freed also lets the caller pass the set's current arrays.
  g.fill(xn, yn, z);
  FreeGrid();
  nx_ = nx;
  ny_ = ny;
  xmin_ = xmin;
  xmax_ = xmax;
  ymin_ = ymin;
  ymax_ = ymax;
  dx_ = (xmax - xmin) / (nx - 1);
  dy_ = (ymax - ymin) / (ny - 1);
  x0_ = xmin - dx_;
  y0_ = ymin - dy_;
  xn_ = g.xn;
  yn_ = g.yn;
  z_ = g.z;
  g.release();
  return 1;
}

int CContour::ReloadGridFromInterpolator(HINTERPOL h) {
  std::unique_ptr<GridArrays> grid = CopyInterpolatorGrid(h, 2);
  if (!grid) return 0;
  GridArrays& g = *grid;
  const int32_t nx = g.nx, ny = g.ny;
  const double* const* z = g.z;
  // This makes a second copy for the set; the one in grid is freed on return.
  return ReloadGridFromArrays(g.xn[1], g.xn[nx], g.yn[1], g.yn[ny], g.xn, g.yn, z, nx, ny);
}

// Values are compared exactly, without tolerance. The set keeps ownership, so the pointer is valid
// only until that level is removed.
CContourValue* CContour::FindLevel(double value) const {
  for (auto& lv : levels_)
    if (lv->GetLevelRecord().value == value) return lv.get();
  return nullptr;
}

// buf needs ISO_MAX_LEVELS + 1 records: the header goes to slot 0 and the levels follow, sorted by
// ascending value. The order inside levels_ is not changed.
int32_t CContour::CollectLevels(ISOLEVEL* buf) const {
  buf[0] = header_;
  int32_t n = 0;
  for (auto& lv : levels_) {
    if (n == ISO_MAX_LEVELS) break;
    buf[++n] = lv->GetLevelRecord();
  }
  std::qsort(buf + 1, size_t(n), sizeof(ISOLEVEL), [](const void* a, const void* b) {
    const double va = static_cast<const ISOLEVEL*>(a)->value;
    const double vb = static_cast<const ISOLEVEL*>(b)->value;
    // The values are compared and not subtracted, since a difference such as 0.5 would become 0
    // when converted to int.
    return va < vb ? -1 : va > vb ? 1 : 0;
  });
  return n;
}

// Adds only levels that are not there yet; present ones keep their lines and style. The table is
// 1-based. With the values 1, 2, 1 the first record is dropped and the second and third are
// traced. The result is 1 if at least one of the traced values is found in the set afterwards.
int CContour::AddLevels(HANDL ctx, int flags, const ISOLEVEL* table, int32_t count) {
  if (!table || count <= 0) return 0;
  // Of equal values the last record wins; values already present are skipped.
  std::vector<ISOLEVEL> fresh(1);
  for (int32_t i = 1; i <= count; ++i) {
    bool later = false;
    for (int32_t k = i + 1; k <= count && !later; ++k) later = table[k].value == table[i].value;
    if (later || FindLevel(table[i].value)) continue;
    fresh.push_back(table[i]);
  }
  // A set holds at most 101 levels (the capacity of the configuration's
  // table): values beyond what is left are refused.
  const size_t room = size_t(ISO_MAX_LEVELS) - std::min(levels_.size(), size_t(ISO_MAX_LEVELS));
  // Slot 0 is a placeholder, hence the offsets by one. With 99 of 101 levels taken, room is 2 and
  // fresh keeps three elements.
  if (fresh.size() - 1 > room) fresh.resize(room + 1);
  if (fresh.size() == 1 || !z_) return 0;
  const int32_t n = int32_t(fresh.size() - 1);
  TraceContours(*this, z_, nx_, ny_, fresh.data(), n, kExcludedLimit);
  int result = 0;
  for (int32_t i = 1; i <= n; ++i) {
    CContourValue* lv = FindLevel(fresh[size_t(i)].value);
    if (!lv) continue;
    result = 1;
    // Text and box size must be known before the level is drawn, and a new level has neither.
    lv->SetLabelAttributes(ctx, label_, digits_);
    if (!(flags & ISO_MODEL_ONLY) && ctx) {
      lv->PrepareDrawing(ctx, flags);
      lv->DrawLevel(ctx, flags);
    }
  }
  return result;
}

int CContour::DeleteLevels(HANDL ctx, int flags, const ISOLEVEL* table, int32_t count) {
  int any = 0;
  for (auto it = levels_.begin(); it != levels_.end();) {
    const double v = (*it)->GetLevelRecord().value;
    bool match = false;
    for (int32_t i = 1; i <= count && table && !match; ++i) match = table[i].value == v;
    if (!match) {
      ++it;
      continue;
    }
    // Drawn one last time with the caller's flags; SetLevels passes the erasing ones so that the
    // level disappears from the picture.
    if (!(flags & ISO_MODEL_ONLY) && ctx) {
      (*it)->PrepareDrawing(ctx, flags);
      (*it)->DrawLevel(ctx, flags);
    }
    it = levels_.erase(it);
    any = 1;
  }
  return any;
}

// Brings the set in line with the table: levels missing from it are erased and removed, new ones
// are traced, and common ones keep their lines and old style. An empty table removes everything.
int CContour::SetLevels(HANDL ctx, int flags, const ISOLEVEL* table, int32_t count) {
  const int erase = (flags ^ ISO_OWN_COLORS) | ISO_ERASE;
  if (count <= 0 || !table) {
    for (auto& lv : levels_) {
      if (!(erase & ISO_MODEL_ONLY) && ctx) {
        lv->PrepareDrawing(ctx, erase);
        lv->DrawLevel(ctx, erase);
      }
    }
    levels_.clear();
    return 1;
  }
  // Remove the levels whose value the table no longer has.
  std::vector<ISOLEVEL> gone(1);
  for (auto& lv : levels_) {
    const double v = lv->GetLevelRecord().value;
    bool kept = false;
    for (int32_t i = 1; i <= count && !kept; ++i) kept = table[i].value == v;
    if (!kept) gone.push_back(lv->GetLevelRecord());
  }
  // Removal comes first because it makes room under the limit that AddLevels enforces.
  if (gone.size() > 1) DeleteLevels(ctx, erase, gone.data(), int32_t(gone.size() - 1));
  AddLevels(ctx, flags, table, count);

  // The band below the lowest drawn level keeps the colour that the table
  // gives the band just under it.
  if (levels_.empty()) return 1;
  double lowest = INFINITY;
  for (auto& lv : levels_) lowest = std::min(lowest, lv->GetLevelRecord().value);
  // Searching from the end finds the nearest lower value, provided the table is in ascending
  // order. If the table has 1, 2, 3 and only 3 was drawn, the header takes the fill colour of 2.
  // If no value is lower, the header stays as it is.
  for (int32_t i = count; i >= 1; --i) {
    if (table[i].value < lowest) {
      header_.fillColor = table[i].fillColor;
      break;
    }
  }
  return 1;
}

void CContour::SetLabelStyle(HANDL ctx, const G_TEXTSTYLE& font, int32_t digits, int orientation,
                             int colour, int frame) {
  digits_ = std::min(digits, int32_t(10));
  label_.font = font;
  label_.flags = int32_t(uint16_t(orientation | colour | frame));
  // Each level holds its own text and box size, so a new font or number of digits means formatting
  // and measuring them all again.
  for (auto& lv : levels_) lv->SetLabelAttributes(ctx, label_, digits_);
}

void CContour::GetLabelStyle(G_TEXTSTYLE* font, int32_t* digits, int* orientation, int* colour,
                             int* frame) const {
  if (font) *font = label_.font;
  if (digits) *digits = digits_;
  if (orientation) *orientation = label_.flags & ISO_LABEL_HORIZONTAL ? 8 : 4;
  if (colour) *colour = label_.flags & ISO_LABEL_LINE_COLOR;
  if (frame) *frame = label_.flags & ISO_LABEL_FRAME;
}

void CContour::SetConnection(HANDL, int32_t connection) {
  if (connection == connection_) return;
  connection_ = connection;
  // Every line must be traced again in the new form.
  RemoveAllLevels();
}

// Gives existing levels the style from the table; values without a level are ignored. As records
// are matched by value, the value of a level does not change.
void CContour::UpdateLevelAttributes(const ISOLEVEL* table, int32_t count) {
  for (int32_t i = 1; i <= count; ++i)
    if (CContourValue* lv = FindLevel(table[i].value)) lv->SetLevelRecord(table[i]);
}

int CContour::ApplyIsoConfig(HANDL ctx, const ISOCONFIG& config) {
  // The header is set before SetLevels, which may replace its fill colour.
  header_ = config.header;
  // A changed connection empties the set, so this has to precede SetLevels, which then traces the
  // levels anew.
  SetConnection(ctx, config.connection);
  const int32_t n = std::clamp(config.n, int32_t(0), int32_t(ISO_MAX_LEVELS));
  // The configuration's table is 0-based; the level operations take 1-based.
  std::vector<ISOLEVEL> levels(size_t(n) + 1);
  levels[0] = config.header;
  std::copy(config.levels, config.levels + n, levels.begin() + 1);
  const ISOLEVEL* table = levels.data();
  // Levels new to a labelled set get labels where an update places them;
  // otherwise they would show none until the next rebuild.
  std::vector<double> before;
  bool labelled = false;
  for (auto& lv : levels_) {
    before.push_back(lv->GetLevelRecord().value);
    for (auto& line : lv->isolines()) labelled |= !line->labels().empty();
  }
  // Only the model is changed; the new state becomes visible when the levels are next drawn.
  SetLevels(ctx, ISO_OWN_COLORS | ISO_MODEL_ONLY, table, n);
  SetLabelStyle(ctx, config.labelFont, config.labelFormat, config.labelOrientation,
                config.labelColor, config.labelBox);
  // SetLevels leaves the style of levels it keeps untouched, so line and fill changes for them
  // arrive only through this call.
  UpdateLevelAttributes(table, n);
  colorFilling_ = config.colorFilling;
  if (labelled) {
    std::vector<double> fresh;
    for (auto& lv : levels_) {
      const double v = lv->GetLevelRecord().value;
      if (std::find(before.begin(), before.end(), v) == before.end()) fresh.push_back(v);
    }
    if (!fresh.empty()) InsertDefaultLabels(ctx, &fresh);
  }
  for (auto& lv : levels_)
    for (auto& line : lv->isolines()) line->UpdateLabelAngles(ctx, hull_.get());
  return 1;
}

int CContour::ReadIsoConfig(ISOCONFIG* config, int includeSettings) const {
  ISOLEVEL buf[ISO_MAX_LEVELS + 1];
  const int32_t n = CollectLevels(buf);
  config->header = buf[0];
  // The collected levels are 1-based, the configuration's table is 0-based. Its entries from n on
  // are left as they were.
  for (int32_t i = 1; i <= n; ++i) config->levels[i - 1] = buf[i];
  config->n = n;
  config->labelFont = label_.font;
  config->labelFormat = digits_;
  config->labelOrientation = int16_t(label_.flags & ISO_LABEL_HORIZONTAL ? 8 : 4);
  config->labelColor = int16_t(label_.flags & ISO_LABEL_LINE_COLOR);
  config->labelBox = int16_t(label_.flags & ISO_LABEL_FRAME);
  if (includeSettings) {
    config->connection = int16_t(connection_);
    config->colorFilling = colorFilling_;
  }
  return 1;
}

void CContour::DrawLevels(HANDL ctx, int flags) {
  if (!ctx || G_GetTransformation(ctx) < 0) return;
  G_SetTransformation(ctx, 1);
  // Erasing takes the plain path, so labels are painted over without regard to overlap.
  if (!(flags & ISO_DRAW_LABELS) || (flags & (ISO_ERASE | ISO_MODEL_ONLY))) {
    for (auto& lv : levels_) lv->DrawLevel(ctx, flags);
  } else {
    // Every line first, then the labels over them, each only where no
    // label drawn before it lies (labels of close lines would cover each
    // other).
    const int lines = flags & ~ISO_DRAW_LABELS;
    for (auto& lv : levels_) lv->DrawLevel(ctx, lines);
    std::vector<LabelBox> taken;
    for (auto& lv : levels_) {
      // The line pass left the context in the style of the last level drawn, so each level must be
      // prepared again for its labels.
      lv->PrepareDrawing(ctx, flags);  // the frame takes the line's pen
      for (auto& line : lv->isolines()) line->DrawLabelsApart(ctx, lv->GetLabelAttributes(), &taken);
    }
  }
  if ((flags & ISO_DRAW_HULL) && hull_) hull_->Draw(ctx);
}

// ---- the hull --------------------------------------------------------------------

int CContour::SetHull(const int32_t* codes1, const double* x1, const double* y1, const double* z1,
                      int32_t n, const HULLCONFIG& config) {
  CHull temp(codes1, x1, y1, z1, n, config);
  ApplyHull(temp);
  return 1;
}

// The new hull must be in place before the loop, since both the pieces and the label visibility
// are derived from it. The traced lines themselves stay whole, so a wider hull can bring back
// parts that a narrower one had cut off.
void CContour::ApplyHull(const CHull& hull) {
  if (!hull_) {
    HULLCONFIG none{};
    // An empty hull serves as the target, because Assign copies into an existing object.
    hull_ = std::make_unique<CHull>(nullptr, nullptr, nullptr, nullptr, 0, none);
  }
  hull_->Assign(hull);
  for (auto& lv : levels_)
    for (auto& line : lv->isolines()) {
      line->ClipToHull(hull_.get());
      line->UpdateLabelVisibility(hull_.get());
    }
}

G_POLYGON CContour::HullPolygon() const {
  if (!hull_ || !hull_->polygon()) return G_POLYGON{nullptr, 0};
  return hull_->polygon()->record();
}
