// The control ids of the netCDF dialog: the object names of its controls,
// which the dialog, scripts and the desktop's tests look up.
#pragma once

namespace ncdf {

enum ControlIds {
  kIdLoad = 1,
  kIdClose = 2,
  kIdFilterButton = 226,
  kIdType = 2151,
  kIdXLabel = 8701,
  kIdX = 8702,
  kIdYLabel = 8703,
  kIdY = 8704,
  kIdZLabel = 8705,
  kIdZ = 8706,
  kIdZ2Label = 8707,
  kIdZ2 = 8708,
  kIdAxes = 8711,
  kIdIsolines = 8712,
  kIdVariables = 8713,
  kIdAttributes = 8714,
  kIdValue = 8715,
  kIdGrid = 8716,
  kIdSet = 8718,
  kIdRadio1D = 8725,
  kIdRadio2D = 8726,
  kIdRadio3D = 8727,
  kIdDims = 8808,
  kIdFilterCheck = 30033,
  kIdSortX = 30034,
  kIdCorner = 30055,
  kIdOptions = 30100,
  kIdHelp = 57670,
  kIdExpand = 57672,
};

}  // namespace ncdf
