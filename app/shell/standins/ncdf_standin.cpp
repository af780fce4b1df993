// Stand-in for the netCDF worksheet library's functions of the main program.
#include "ncdf_standin.h"

void Init_NetCDF_DLL() {}
int NC_UpdateReadWriteMode() { return 0; }
void* GetNCBrowserWnd() { return nullptr; }
