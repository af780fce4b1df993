// CAxisData: the scaling of one diagram axis: its extent, scale type, major
// step, label format and the table of ticks with their labels; automatic
// scaling, the tick rules of every scale type, date/time steps, undo of the
// range (kind 4) and storage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fc/fc_archive.h"
#include "model/undo.h"
#include "records/records.h"
#include "model/model_export.h"

class COwnerLayer;

enum : uint16_t {
  AXIS_FIRST_SET = 0x0001, AXIS_LAST_SET = 0x0002, AXIS_LOG = 0x0004, AXIS_DESCENDING = 0x0008,
  AXIS_SQUARE = 0x0010, AXIS_DATE = 0x0020, AXIS_SECONDS = 0x0040, AXIS_MINUTES = 0x0080,
  AXIS_HOURS = 0x0100, AXIS_DAYS = 0x0200, AXIS_MONTHS = 0x0400, AXIS_YEARS = 0x0800,
  AXIS_AUTO = 0x1000, AXIS_FIXED_COUNT = 0x2000, AXIS_ANGLE = 0x4000, AXIS_RADIUS = 0x8000
};

// "*@$" between the first tick label of a date axis and the axis's date
// format in the stored form: a label holding it cannot be stored.
extern MODEL_API const char* const kAxisDateFormatSeparator;

struct CTickLabel {
  std::string label;
  double value;
};

class MODEL_API CAxisData : public CUndoObject {
  FC_DECLARE_SERIAL(CAxisData)

 public:
  CAxisData();  // one reference
  CAxisData(const CAxisData& other);
  int SaveUndoState(int kind, int noStackEntry) override;
  void RestoreUndoState(UNDORECORD* record) override;
  int Release() override;
  CDocPage* GetPage() const override;

  void AutoScale();
  void AutoScaleTicks(int n);
  void CalcTicks();
  // Tagged records (287 or 105, 135, per tick 114 and 136).
  void NewSerialize(fc::CArchive& ar);
  // The old format (documents 202 and 203), read only.
  void Serialize(fc::CArchive& ar) override;

  AXISRANGE range{10, 100, 10, 100, 10, 0, 1, 1, 7};
  std::vector<CTickLabel> ticks;
  int16_t axisIndex = 0;
  COwnerLayer* owner = nullptr;
  // Layers that follow the owner's axis through this data (not stored).
  int shareCount = 0;
};

// Chooses a date/time unit and step and widens the extent to whole units; 1.
MODEL_API int CalcDateTimeStep(AXISRANGE* range);
// base + n units of the unit in flags, on the continuous scale.
MODEL_API double AddDateTimeUnits(uint16_t flags, double base, double n);
MODEL_API double DoubleFromDate(double date);
MODEL_API double DateFromDouble(double x);
// The scale type of range flags (first of 0x4, 0x10, 0x20, 0x4000, 0x8000).
MODEL_API int AxisScaleType(uint16_t flags);
// The fewest decimals, at least `digits` and at most 10, that show every tick
// first + k * step (k = 0 .. count - 1) exactly: 0.25 steps need two.
MODEL_API int DecimalsForSteps(double first, double step, int count, int digits);
// The label digits code (decimals, or below 0 a mantissa times a power of
// ten) that tells the ticks first + k * step apart: decimals as
// DecimalsForSteps; a mantissa keeps its decimals when its labels differ,
// gets more when that is enough, else the ticks get fixed decimals
// (1e12 + 0.2 in steps of 0.1 reads 1000000000000.2, .3, ...).
MODEL_API int LabelDigitsForSteps(double first, double step, int count, int digits);
// Automatic scaling of a polar angle axis (degrees): a range over three
// quarters of a turn becomes one whole turn in steps of 30; a smaller one
// gets round limits and a step that divides 360 (at most 90). Never more
// than 360 degrees, so no tick lands on another. Returns the number of
// intervals, 0 with nothing changed for limits that are not finite.
MODEL_API int AngleAutoScale(double* minimum, double* maximum, double* step, int* digits);
