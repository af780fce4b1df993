// What lm_util exports. The library is built with hidden visibility: a class or
// function other binaries use carries UTIL_API; everything else stays inside.
#pragma once

#define UTIL_API __attribute__((visibility("default")))
