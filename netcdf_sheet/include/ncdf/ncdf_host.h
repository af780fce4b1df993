// What the desktop program calls in lm_ncdf, which it links by name.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Once at start-up, before any netCDF file is opened: failures of the
// netCDF calls are reported, never ended with the program.
void Init_NetCDF_DLL(void);
// The netCDF worksheet window, or null when none is open.
void* GetNCBrowserWnd(void);
// Rechecks whether the worksheet's file can still be written (the idle
// handler calls it); 0 when nothing changed.
int NC_UpdateReadWriteMode(void);
// The host's help for the netCDF dialog (its Help button and F1): shows the
// page of a help keyword ("File=>Import Data" in the chosen language).
// Without one the dialog hands the keyword to the script dialogs' help
// handler, if any. Returns the previous handler.
typedef void (*NC_HelpHandler)(const char* keyword);
NC_HelpHandler NC_SetHelpHandler(NC_HelpHandler handler);

// The worksheet grid's context menu: after the script's GridOnShowMenu
// prepared a popup, the host shows it at the screen point (x, y), owned by
// the dialog window. Without a handler no menu shows. Returns the previous
// handler.
typedef void (*NC_GridMenuHandler)(void* dialog, int x, int y);
NC_GridMenuHandler NC_SetGridMenuHandler(NC_GridMenuHandler handler);

#ifdef __cplusplus
}
#endif
