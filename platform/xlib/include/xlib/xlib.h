// The base runtime: everything every library of the system may call.
#pragma once
#include "xlib/x_export.h"
#include "xlib/x_mem.h"
#include "xlib/x_except.h"
#include "xlib/x_str.h"
#include "xlib/x_text.h"
