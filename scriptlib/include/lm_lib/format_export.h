// What lm_format exports. The library is built with hidden visibility: a class or
// function other binaries use carries FORMAT_API; everything else stays inside.
#pragma once

#define FORMAT_API __attribute__((visibility("default")))
