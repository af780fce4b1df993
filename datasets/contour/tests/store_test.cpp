// Stored contour sets: what is written comes back bit for bit (font angles
// to tenths of a degree), and damaged records are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "contour_test_util.h"
#include "fc/fc_file.h"
#include "fc/fc_except.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Store(CContour& cs) {
  fc::CMemFile f;
  fc::CArchive ar(&f, fc::CArchive::store);
  cs.NewSerialize(ar);
  ar.Close();
  return f.Data();
}

void Load(const Bytes& b, CContour& cs) {
  fc::CMemFile f(b.data(), b.size());
  fc::CArchive ar(&f, fc::CArchive::load);
  cs.NewSerialize(ar);
}

// One level whose single isoline leaves the hull once (two pieces), with
// three labels.
void Build(CContour& cs) {
  std::vector<std::vector<double>> rows;
  for (int j = 1; j <= 5; ++j) {
    rows.emplace_back();
    for (int i = 1; i <= 9; ++i) rows.back().push_back(j + 0.01 * i * i);
  }
  ASSERT_TRUE(MakeGrid(rows).Init(cs));
  auto cfg = MakeConfig({3.2});
  cfg->labelFont.angle = 45.67;
  cfg->labelOrientation = 4;
  cs.ApplyIsoConfig(0, *cfg);
  for (double x : {2.0, 5.0, 8.0}) cs.InsertLabels(0, ISO_MODEL_ONLY, x, 1, x, 5);
  // A hull with a notch that cuts the line in two.
  const double hx[8] = {0, 1, 9, 9, 5.5, 5, 4.5, 1}, hy[8] = {0, 1, 1, 5, 5, 1.5, 5, 5};
  const double hz[8] = {0, 0, 0, 0, 7.5, 0, 0, 0};
  const int32_t hc[8] = {0, 'm', 'l', 'l', 'L', 'l', 'l', 'l'};
  HULLCONFIG h{};
  h.labelsOn = 1;
  h.labelDistance = 0.25;
  h.labelFont.angle = -12.34;
  cs.SetHull(hc, hx, hy, hz, 7, h);
}

TEST(ContourStore, OneLevelTwoPiecesThreeLabelsComeBackExactly) {
  CContour cs;
  Build(cs);
  ASSERT_EQ(cs.levels().size(), 1u);
  const CIsoline& line = *cs.levels()[0]->isolines()[0];
  ASSERT_EQ(line.pieces().size(), 2u);
  ASSERT_EQ(line.labels().size(), 3u);
  const Bytes b = Store(cs);
  CContour back;
  Load(b, back);
  ASSERT_EQ(back.levels().size(), 1u);
  const CContourValue& lv = *back.levels()[0];
  EXPECT_EQ(std::memcmp(&lv.GetLevelRecord(), &cs.levels()[0]->GetLevelRecord(), 36), 0);
  const CIsoline& l2 = *lv.isolines()[0];
  ASSERT_EQ(l2.polygon()->count(), line.polygon()->count());
  for (int i = 1; i <= line.polygon()->count(); ++i) {
    EXPECT_EQ((*l2.polygon())[i].x, (*line.polygon())[i].x);
    EXPECT_EQ((*l2.polygon())[i].y, (*line.polygon())[i].y);
  }
  ASSERT_EQ(l2.pieces().size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(std::memcmp(&l2.pieces()[k], &line.pieces()[k], sizeof(CLineIndex)), 0);
  }
  ASSERT_EQ(l2.labels().size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(l2.labels()[k].pos.x, line.labels()[k].pos.x);
    EXPECT_EQ(l2.labels()[k].angle, line.labels()[k].angle);
    EXPECT_EQ(l2.labels()[k].visible, line.labels()[k].visible);
  }
  EXPECT_EQ(lv.GetLabelAttributes().text, cs.levels()[0]->GetLabelAttributes().text);
  EXPECT_DOUBLE_EQ(lv.GetLabelAttributes().font.angle, 45.6);
  ASSERT_TRUE(back.hull());
  EXPECT_EQ(back.hull()->n(), 7);
  EXPECT_EQ(back.hull()->z()[4], 7.5);
  EXPECT_EQ(back.hull()->codes()[4], 'L');
  EXPECT_DOUBLE_EQ(back.hull()->config().labelFont.angle, -12.3);
  EXPECT_EQ(back.hull()->config().labelDistance, 0.25);
  EXPECT_EQ(back.header().fillColor, cs.header().fillColor);
  EXPECT_EQ(back.labelDigits(), cs.labelDigits());
  EXPECT_EQ(back.subdivisions(), 1);  // not stored
  // Stored again: the same bytes.
  EXPECT_EQ(Store(back), b);
}

int Cause(const Bytes& b) {
  try {
    CContour cs;
    Load(b, cs);
  } catch (const fc::CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

TEST(ContourStore, RecordChecks) {
  CContour cs;
  Build(cs);
  const Bytes b = Store(cs);
  // Record 154 (label sizes) is read without looking at its tag.
  Bytes t = b;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == 154 && t[i + 1] == 36) {
      t[i] = 99;
      break;
    }
  EXPECT_EQ(Cause(t), -1);
  // 142 with size 4, a piece pointing past its polygon, and every
  // truncation are refused.
  EXPECT_EQ(Cause(Bytes{142, 4, 1, 0, 0, 0}), fc::CArchiveException::badSchema);
  for (size_t cut = 1; cut < b.size(); cut += 97) EXPECT_NE(Cause(Bytes(b.begin(), b.begin() + long(cut))), -1) << cut;
  Bytes p = b;
  for (size_t i = 0; i + 1 < p.size(); ++i)
    if (p[i] == 152 && p[i + 1] == 40) {
      p[i + 2 + 32 + 4] = 0x7F;  // last index of the first piece
      break;
    }
  EXPECT_EQ(Cause(p), fc::CArchiveException::badSchema);
}

}  // namespace
