// Stand-in for the three functions of the netCDF worksheet library (lm_ncdf)
// that the program links: no worksheet exists yet.
#pragma once

void Init_NetCDF_DLL();
int NC_UpdateReadWriteMode();
void* GetNCBrowserWnd();
