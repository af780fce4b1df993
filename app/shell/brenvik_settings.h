// The global options object lives in options_file.h; this name stays for
// the page model's includes.
#pragma once
#include "options_file.h"
