// The coordinate box of a 3D diagram: built for one layer and one drawing,
// it creates the 3D view over the layer's drawing area, works out from
// which side the box is seen, draws the back faces with their grid and the
// axes with ticks, labels and titles, and after the datasets the front
// edges of a closed box.
#pragma once
#include <string>
#include <vector>

#include "fc/fc_archive.h"
#include "grf3d/grf3d.h"
#include "handles/handl.h"
#include "diagram/diagram_export.h"

class CAxisConfig;
class CAxisData;
class CLayer;
class CTextBlock;

class DIAGRAM_API C3DSystem : public fc::CObject {
 public:
  C3DSystem() = default;
  ~C3DSystem() override;
  C3DSystem(const C3DSystem&) = delete;
  C3DSystem& operator=(const C3DSystem&) = delete;
  const fc::CRuntimeClass* GetRuntimeClass() const override { return nullptr; }
  void Serialize(fc::CArchive&) override {}

  // Prepares the view and every field; without a view nothing else happens
  // (IsReady stays false).
  void Setup(HANDL gc, CLayer* layer);
  bool IsReady() const { return m_viewCreated; }
  // Back faces, their grid, then the axes.
  void DrawBack();
  // The three edges from the upper front corner of a closed box.
  void DrawFront();

  // The octant of the view's rotation (0 to 7) and the octant corrected by
  // the view's orientation, which decides the back faces. The one rule for
  // the box and for the order in which surfaces are built.
  static void ViewOctants(G3DVIEW* view, int* rotationOctant, int* viewOctant);

  G3DVIEW* View() const { return m_view; }
  int RotationOctant() const { return m_rotationOctant; }
  int ViewOctant() const { return m_viewOctant; }
  // Corner i as (x, z, y).
  const double* Corner(int i) const { return m_corners[i]; }
  // The two walls drawn behind the datasets, by view octant: 0 x minimum,
  // 1 x maximum, 2 y minimum, 3 y maximum.
  static void BackWalls(int viewOctant, int* first, int* second);
  // The corner whose three edges a closed box draws last.
  static int FrontCorner(int viewOctant);
  // Text alignment and label gap t of an axis's tick labels: axis 0 x,
  // 1 z, 2 y; Q the axis angle (degrees), H the label height.
  static void LabelAlignment(bool horizontal, int axis, double Q, double H, double W, int* align, double* t);

  // Where DrawBack put each tick label: the axis (library order), the
  // label's text, the page rectangle its text covers (cm; left, lower,
  // right, upper; upright bounds of a turned text) and the point of its
  // tick on the drawn axis line. The drawn axis lines, by axis, run from
  // AxisStart to AxisEnd.
  struct LabelPlace {
    int axis;
    std::string text;
    double box[4];
    double tick[2];
  };
  const std::vector<LabelPlace>& LabelPlaces() const { return m_labelPlaces; }
  const double* AxisStart(int k) const { return m_axisLine[k][0]; }
  const double* AxisEnd(int k) const { return m_axisLine[k][1]; }

 private:
  void DrawFaceGrid(int fixed, double value, int a, int b);
  void DrawAxis(int k, const double* P, int j, double a);
  void Project(const double* p, double* out) const;

  HANDL m_gc = 0;
  G3DVIEW* m_view = nullptr;
  CAxisData* m_data[3] = {nullptr, nullptr, nullptr};        // by library order x, z, y
  CAxisConfig* m_config[3] = {nullptr, nullptr, nullptr};    // the same order
  CTextBlock* m_titles[3] = {nullptr, nullptr, nullptr};     // the same order
  CLayer* m_layer = nullptr;
  double m_corners[8][3] = {};
  int m_rotationOctant = 0, m_viewOctant = 0;
  bool m_labelsHorizontal = false, m_closeBox = false, m_viewCreated = false;
  double m_start[3] = {0, 0, 0}, m_end[3] = {0, 0, 0};
  double m_steps[3] = {0, 0, 0}, m_minorSteps[3] = {0, 0, 0};
  std::vector<LabelPlace> m_labelPlaces;
  double m_axisLine[3][2][2] = {};
};
