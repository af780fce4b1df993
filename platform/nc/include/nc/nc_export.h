// What lm_nc exports. The library is built with hidden visibility: a class or
// function other binaries use carries NC_API; everything else stays inside.
#pragma once

#define NC_API __attribute__((visibility("default")))
