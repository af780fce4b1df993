// The application object's own commands: Print Setup (57606), About
// (57664) and Tools, Options (32776).
#pragma once

#include "file_command_ids.h"

// The command's result (Print Setup: 1 after OK, 0 after Cancel; the
// others 1), or -1 when the id is none of these.
int AppServiceCommand(unsigned id);
// `CZdxApp::OnToolsOptions`: the Options dialog over the application's
// options; after OK every page view is drawn again and the XY data format
// is written to Settings/"XYDataFormat". True after OK.
bool OnToolsOptions();
