// XY dataset drawing: not drawn yet.
#include "xy_dataset.h"

int CXYDataSet::Plot(HANDL, int32_t, stg::Storage*) { return 1; }
void CXYDataSet::DrawHandle(GdiDC*, HANDL, GdiRect, int32_t) {}
int CXYDataSet::IsClicked(HANDL, const double*, int32_t) { return 0; }
int32_t CXYDataSet::GetCursorPos(double*, double*, int32_t) { return -1; }
int32_t CXYDataSet::FindPointInRect(double, double, double, double, double*, double*) { return 0; }
int CXYDataSet::SetPointTo(int32_t, double, double, int32_t*) { return 0; }
