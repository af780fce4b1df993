// What lm_data exports. The library is built with hidden visibility: a class or
// function other binaries use carries DATA_API; everything else stays inside.
#pragma once

#define DATA_API __attribute__((visibility("default")))
