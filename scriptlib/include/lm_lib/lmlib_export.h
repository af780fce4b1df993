// What lm_lib exports. The library is built with hidden visibility: a class or
// function other binaries use carries LMLIB_API; everything else stays inside.
#pragma once

#define LMLIB_API __attribute__((visibility("default")))
