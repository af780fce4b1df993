// The global options object lives in options_file.h; this name stays for
// the page model's includes.
#pragma once
#include "model/options_file.h"
